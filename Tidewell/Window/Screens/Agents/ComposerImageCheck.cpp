#include "Tidewell/Window/Screens/Agents/ComposerImageCheck.hpp"

#include <filesystem>
#include <fstream>

#include "TWCore/Localization.hpp"

namespace tw::ComposerImageCheck {

namespace {

bool startsWith(const std::string& bytes, std::string_view prefix) { return bytes.compare(0, prefix.size(), prefix) == 0; }

bool isImage(const std::string& head) {
  return startsWith(head, "\x89PNG\r\n\x1a\n") || startsWith(head, "\xff\xd8\xff") || startsWith(head, "GIF87a") ||
         startsWith(head, "GIF89a") || (startsWith(head, "RIFF") && head.size() >= 12 && head.compare(8, 4, "WEBP") == 0);
}

}  // namespace

std::optional<std::string> refusal(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) return localized("It is not a readable file.");
  const auto size = std::filesystem::file_size(path, error);
  if (error) return localized("It is not a readable file.");
  if (static_cast<std::int64_t>(size) > maxBytes) return localized("It is larger than 5 MB.");
  std::ifstream file(path, std::ios::binary);
  std::string head(12, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  if (!file && head.empty()) return localized("It is not a readable file.");
  if (!isImage(head)) return localized("It is not a PNG, JPEG, GIF or WebP image.");
  return std::nullopt;
}

}  // namespace tw::ComposerImageCheck
