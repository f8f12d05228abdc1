#include "TWDomain/AppIcon.hpp"

#include <openssl/evp.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

std::optional<fs::path> AppIcon::locate(const fs::path& projectRoot) {
  for (const char* folderName : {"store-assets/ios/appstore-icon", "store-assets/icons"}) {
    fs::path folder = projectRoot / folderName;
    if (!ProjectText::isDirectory(folder)) continue;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string extension = DomainText::asciiLowercased(it->path().extension().string());
      if (extension != ".png" && extension != ".jpg" && extension != ".jpeg") continue;
      std::error_code typeError;
      if (!fs::is_regular_file(fs::symlink_status(it->path(), typeError))) continue;
      names.push_back(it->path().filename().string());
    }
    if (!names.empty()) {
      std::sort(names.begin(), names.end());  // UTF-8 byte order is scalar order
      return folder / names.front();
    }
  }
  for (const char* file : {"ios/Runner/Assets.xcassets/AppIcon.appiconset/Icon-App-1024x1024@1x.png",
                           "android/app/src/main/res/mipmap-xxxhdpi/ic_launcher.png",
                           "android/app/src/main/res/mipmap-xxhdpi/ic_launcher.png",
                           "android/app/src/main/res/mipmap-xhdpi/ic_launcher.png",
                           "android/app/src/main/res/mipmap-hdpi/ic_launcher.png",
                           "android/app/src/main/res/mipmap-mdpi/ic_launcher.png"}) {
    fs::path candidate = projectRoot / file;
    if (ProjectText::exists(candidate) && !ProjectText::isDirectory(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string AppIcon::glyph(std::string_view name, const std::optional<std::string>& description) {
  if (description && !description->empty()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(description->data());
    const int32_t length = static_cast<int32_t>(description->size());
    for (int32_t i = 0; i < length;) {
      int32_t start = i;
      UChar32 c;
      U8_NEXT(bytes, i, length, c);
      if (c > 0x2000 && !u_isUWhiteSpace(c)) return description->substr(static_cast<size_t>(start), i - start);
    }
  }
  if (name.empty()) return "?";
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> graphemes(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  int32_t end = text.length();
  if (U_SUCCESS(status) && graphemes) {
    graphemes->setText(text);
    graphemes->first();
    int32_t next = graphemes->next();
    if (next != icu::BreakIterator::DONE) end = next;
  }
  icu::UnicodeString first = text.tempSubString(0, end);
  first.toUpper(icu::Locale::getRoot());
  std::string out;
  first.toUTF8String(out);
  return out;
}

std::string AppIcon::tint(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  std::uint32_t leading = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &digestLength, EVP_sha1(), nullptr) == 1 && digestLength >= 4)
    leading = (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) | (std::uint32_t{digest[2]} << 8) |
              std::uint32_t{digest[3]};
  const double h = static_cast<double>(leading % 360) / 360.0;
  const double q = 0.7396;
  const double p = 2 * 0.58 - q;
  auto channel = [&](double t) {
    t = t - std::floor(t);
    double value;
    if (t < 1.0 / 6) value = p + (q - p) * 6 * t;
    else if (t < 1.0 / 2) value = q;
    else if (t < 2.0 / 3) value = p + (q - p) * (2.0 / 3 - t) * 6;
    else value = p;
    return static_cast<int>(value * 255);
  };
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", channel(h + 1.0 / 3), channel(h), channel(h - 1.0 / 3));
  return out;
}

}  // namespace tw
