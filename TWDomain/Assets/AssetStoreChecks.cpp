// The size rules of a slot, the clean-up of an uploaded file's name and the PNG transparency test.
#include <cctype>
#include <charconv>
#include <cstring>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Assets/AssetStore.hpp"

namespace tw {

namespace {

std::string sizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "\u00D7" + std::to_string(height);
}

// The shortest decimal that reads back as the same double, always with a fractional digit.
std::string aspectText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Unicode space separators and the tab, as UTF-8 sequences.
std::size_t leadingSpaceLength(std::string_view text) {
  static const char* const spaces[] = {" ",            "\t",           "\u00A0",       "\u1680", "\u2000",
                                       "\u2001",       "\u2002",       "\u2003",       "\u2004", "\u2005",
                                       "\u2006",       "\u2007",       "\u2008",       "\u2009", "\u200A",
                                       "\u202F",       "\u205F",       "\u3000"};
  for (const char* space : spaces)
    if (text.starts_with(space)) return std::strlen(space);
  return 0;
}

std::size_t trailingSpaceLength(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    const std::string_view tail = text.substr(text.size() - length);
    if (leadingSpaceLength(tail) == length) return length;
  }
  return 0;
}

std::string trimmedSpaces(std::string_view text) {
  while (const std::size_t n = leadingSpaceLength(text)) text.remove_prefix(n);
  while (const std::size_t n = trailingSpaceLength(text)) text.remove_suffix(n);
  return std::string(text);
}

std::string trimmedOf(std::string text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

}  // namespace

void AssetStore::validateDimensions(const SlotSpec& spec, std::int64_t w, std::int64_t h) {
  const std::string head = sizeText(w, h) + " rejected \u2014 " + spec.slot;
  if (spec.exactWidth && spec.exactHeight) {
    if (w == *spec.exactWidth && h == *spec.exactHeight) return;
    for (const auto& [aw, ah] : spec.alternateSizes)
      if (aw == w && ah == h) return;
    if (spec.alternateSizes.empty())
      throw AssetError::unprocessable(head + " requires exactly " + sizeText(*spec.exactWidth, *spec.exactHeight));
    std::string list = sizeText(*spec.exactWidth, *spec.exactHeight);
    for (const auto& [aw, ah] : spec.alternateSizes) list += ", " + sizeText(aw, ah);
    throw AssetError::unprocessable(head + " accepts " + list);
  }
  if (spec.minDim && (w < *spec.minDim || h < *spec.minDim))
    throw AssetError::unprocessable(head + " requires each side \u2265 " + std::to_string(*spec.minDim) + "px");
  if (spec.maxDim && (w > *spec.maxDim || h > *spec.maxDim))
    throw AssetError::unprocessable(head + " requires each side \u2264 " + std::to_string(*spec.maxDim) + "px");
  if (spec.maxAspect && w > 0 && h > 0) {
    const std::int64_t longSide = std::max(w, h);
    const std::int64_t shortSide = std::min(w, h);
    const double ratio = static_cast<double>(longSide) / static_cast<double>(shortSide);
    if (ratio > *spec.maxAspect + 0.000001)
      throw AssetError::unprocessable(head + " aspect " + std::to_string(longSide) + ":" + std::to_string(shortSide) +
                                      " exceeds " + aspectText(*spec.maxAspect) + ":1");
  }
}

std::string AssetStore::safeFilename(std::string_view name) {
  std::string_view path = name;
  while (path.ends_with('/')) path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string base = trimmedSpaces(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (base.empty() || base == "." || base == "..") throw AssetError::badRequest(TW_L("empty filename", "Asset error"));

  const std::size_t dot = base.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  std::string extension;
  if (hasExtension) {
    extension = "." + base.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (extension != ".png" && extension != ".jpg" && extension != ".jpeg")
    throw AssetError::badRequest("unsupported extension '" + extension + "' (want .png/.jpg/.jpeg)");

  static const Regex unsafe("[^A-Za-z0-9_\\-.]");
  static const Regex underscores("_+");
  std::string stem = Regex::repairedUTF8(base.substr(0, dot));
  stem = underscores.replacingAll(unsafe.replacingAll(stem, "_"), "_");
  stem = trimmedOf(stem, "_-.");
  if (stem.empty()) stem = "upload";
  const std::size_t limit = 200 - extension.size();
  if (stem.size() > limit) {
    stem.resize(limit);
    while (!stem.empty() && (stem.back() == '_' || stem.back() == '-' || stem.back() == '.')) stem.pop_back();
    if (stem.empty()) stem = "upload";
  }
  const std::string cleaned = stem + extension;
  if (!filenameRegex().matches(cleaned)) throw AssetError::badRequest("invalid filename '" + cleaned + "'");
  return cleaned;
}

bool AssetStore::pngHasTransparency(std::string_view bytes) {
  if (bytes.size() < 26) return false;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  if (byte(25) == 4 || byte(25) == 6) return true;
  std::size_t p = 8;
  while (true) {
    if (p + 8 > bytes.size()) return false;
    const std::uint64_t length = (std::uint64_t{byte(p)} << 24) | (byte(p + 1) << 16) | (byte(p + 2) << 8) | byte(p + 3);
    const std::string_view type = bytes.substr(p + 4, 4);
    if (type == "tRNS") return true;
    if (type == "IDAT" || type == "IEND") return false;
    if (bytes.size() - p < length + 12) return false;
    p += static_cast<std::size_t>(length) + 12;
  }
}

}  // namespace tw
