#include "TWDomain/Handoffs/CodexReferenceImages.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Assets/PixelImage.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStagingEscape = "path escapes allowed root";

bool isStagedNameCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' ||
         c == '-';
}

std::string lowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string lastPathComponent(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

bool isAllowedExtension(const std::string& extension) {
  const auto& allowed = CodexReferenceImages::allowedExtensions();
  return std::find(allowed.begin(), allowed.end(), extension) != allowed.end();
}

// The extension a detected image format is written with.
std::string probedExtension(const std::string& format) {
  if (format == "jpeg" || format == "jpg") return ".jpg";
  if (format.empty() || format == "unknown") return ".png";
  return "." + format;
}

// The localized message with the upload's name in place of its "%s".
std::string stagingMessage(const char* english, const std::string& name) {
  std::string message = localized(english);
  const std::size_t at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, name);
  return message;
}

}  // namespace

const std::vector<std::string>& CodexReferenceImages::allowedExtensions() {
  static const std::vector<std::string> extensions{".png", ".jpg", ".jpeg", ".webp"};
  return extensions;
}

CodexReferenceImages::StagingError CodexReferenceImages::StagingError::tooManyFiles(std::size_t max) {
  return {Kind::tooManyFiles, std::to_string(max),
          localizedFormat("too many reference images (max %lld)", {static_cast<long long>(max)})};
}

CodexReferenceImages::StagingError CodexReferenceImages::StagingError::emptyFile(std::string name) {
  std::string message = stagingMessage("%s is empty", name);
  return {Kind::emptyFile, std::move(name), message};
}

CodexReferenceImages::StagingError CodexReferenceImages::StagingError::fileTooLarge(std::string name) {
  std::string message = stagingMessage("%s exceeds 25 MiB", name);
  return {Kind::fileTooLarge, std::move(name), message};
}

CodexReferenceImages::StagingError CodexReferenceImages::StagingError::notAnImage(std::string name) {
  std::string message = stagingMessage("%s is not a readable image", name);
  return {Kind::notAnImage, std::move(name), message};
}

CodexReferenceImages::StagingError CodexReferenceImages::StagingError::unsupportedImageType(std::string name) {
  std::string message = stagingMessage("unsupported image type for %s", name);
  return {Kind::unsupportedImageType, std::move(name), message};
}

JSONValue CodexReferenceImages::StagedImage::toJSON() const {
  return JSONValue::object(
      {{"filename", filename}, {"path", path}, {"width", width}, {"height", height}, {"bytes", bytes}});
}

CodexReferenceImages::StagedImage CodexReferenceImages::StagedImage::fromJSON(const JSONValue& value) {
  const auto text = [&](const char* key) {
    const JSONValue* field = value[key];
    if (!field || !field->stringValue()) throw std::invalid_argument(std::string("missing string ") + key);
    return *field->stringValue();
  };
  const auto number = [&](const char* key) {
    const JSONValue* field = value[key];
    if (!field || !field->intValue()) throw std::invalid_argument(std::string("missing integer ") + key);
    return *field->intValue();
  };
  return {text("filename"), text("path"), number("width"), number("height"), number("bytes")};
}

fs::path CodexReferenceImages::root(const fs::path& projectRoot) {
  return projectRoot / ".tovrik" / "codex-image-inputs";
}

std::string CodexReferenceImages::extensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return "";
  return std::string(name.substr(dot));
}

std::string CodexReferenceImages::stagedFileName(std::size_t index, std::string_view givenName,
                                                 std::string_view extension) {
  std::string stem = lastPathComponent(givenName);
  stem.resize(stem.size() - extensionOf(stem).size());
  stem = trimmingWhitespaceAndNewlines(stem);

  std::string cleaned;
  for (char c : stem) {
    if (isStagedNameCharacter(c)) cleaned += c;
    else if (cleaned.empty() || cleaned.back() != '\x01') cleaned += '\x01';
  }
  std::replace(cleaned.begin(), cleaned.end(), '\x01', '_');
  const auto trimmed = [](char c) { return c == '.' || c == '_' || c == '-'; };
  const auto first = std::find_if_not(cleaned.begin(), cleaned.end(), trimmed);
  const auto last = std::find_if_not(cleaned.rbegin(), cleaned.rend(), trimmed).base();
  cleaned = first < last ? std::string(first, last) : std::string();
  if (cleaned.empty()) cleaned = "reference";
  if (cleaned.size() > 80) cleaned.resize(80);

  char number[24];
  std::snprintf(number, sizeof number, "%02zu", index);
  return std::string(number) + "_" + cleaned + std::string(extension);
}

CodexReferenceImages::StagingResult CodexReferenceImages::stage(const std::vector<Upload>& uploads,
                                                                const fs::path& projectRoot,
                                                                std::chrono::system_clock::time_point now) {
  if (uploads.size() > maxFiles) throw StagingError::tooManyFiles(maxFiles);
  const fs::path base = root(projectRoot);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const fs::path dir = base / std::to_string(millis);
  PathContainment::resolve(base, dir, kStagingEscape);
  // A linked .tovrik must not carry the copies out of the project either.
  PathContainment::resolve(projectRoot, dir, kStagingEscape);

  StagingResult result{dir, {}};
  for (std::size_t k = 1; k <= uploads.size(); ++k) {
    const Upload& upload = uploads[k - 1];
    const std::string given = upload.filename.value_or("");
    const std::string name = given.empty() ? "file" : given;
    if (upload.data.empty()) throw StagingError::emptyFile(name);
    if (upload.data.size() > maxBytes) throw StagingError::fileTooLarge(name);
    PixelImage::Probe probe;
    try {
      probe = PixelImage::probe(upload.data);
    } catch (const PixelImageError&) {
      throw StagingError::notAnImage(name);
    }
    // PNG and JPEG are read to the end, so a truncated or damaged one is refused here rather than
    // by the agent; the other formats are known by their header alone.
    if (probe.format == "png" || probe.format == "jpeg") {
      try {
        PixelImage::checkWhole(upload.data);
      } catch (const PixelImageError& error) {
        if (error.kind() != PixelImageError::Kind::tooLarge) throw StagingError::notAnImage(name);
      }
    }

    std::string extension = lowerCased(extensionOf(lastPathComponent(given)));
    if (!isAllowedExtension(extension)) extension = probedExtension(probe.format);
    if (!isAllowedExtension(extension)) throw StagingError::unsupportedImageType(name);

    const fs::path file = dir / stagedFileName(k, given, extension);
    PathContainment::resolve(dir, file, kStagingEscape);
    AtomicFile::write(upload.data, file);
    result.files.push_back({file.filename().string(), file.string(), probe.width, probe.height,
                            static_cast<std::int64_t>(upload.data.size())});
  }
  return result;
}

}  // namespace tw
