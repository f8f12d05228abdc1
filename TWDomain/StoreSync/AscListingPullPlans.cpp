#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include <unicode/ucol.h>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/Metadata/ImagePixelSize.hpp"
#include "TWDomain/Metadata/MetadataFieldTables.hpp"
#include "TWDomain/StoreSync/AscListingPull.hpp"
#include "TWDomain/StoreSync/ScreenshotFolders.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

using Size = std::pair<std::int64_t, std::int64_t>;

const std::vector<Size> kIphone69Sizes = {{1260, 2736}, {1290, 2796}, {1320, 2868}};
constexpr Size kIpad13Size = {2064, 2752};
constexpr Size kIpadPro129Size = {2048, 2732};

const Regex& colourSequence() {
  static const Regex pattern("\x1b\\[[0-9;?]*[ -/]*[@-~]");
  return pattern;
}

std::string withoutColour(std::string_view text) {
  try {
    return colourSequence().replacingAll(text, "");
  } catch (const RegexLimitError&) {
    return std::string(text);
  }
}

std::optional<std::string> readText(const fs::path& path) {
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return Regex::repairedUTF8(bytes);
}

std::string cleanedLower(std::string_view text) { return DomainText::asciiLowercased(withoutColour(text)); }

// Searches the captured output first, then the log file.
bool deliverReported(const PullDownloads::DeliverDownloadResult& result, std::initializer_list<std::string_view> phrases) {
  auto holds = [&](const std::string& text) {
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return text.find(phrase) != std::string::npos; });
  };
  if (holds(cleanedLower(result.stdoutText + "\n" + result.stderrText))) return true;
  auto log = readText(result.logPath);
  return log && holds(cleanedLower(*log));
}

std::vector<fs::path> listEntries(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    out.push_back(it->path());
  }
  return out;
}

// Names in text order as people read it: "1_x.png", "10_x.png", "2_x.png" (punctuation before
// digits), falling back to byte order when no collator can be opened.
void sortByName(std::vector<fs::path>& files) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open("", &status), &ucol_close);
  auto less = [&](const fs::path& a, const fs::path& b) {
    const std::string x = a.filename().string();
    const std::string y = b.filename().string();
    if (collator && U_SUCCESS(status)) {
      UErrorCode compareStatus = U_ZERO_ERROR;
      const UCollationResult order = ucol_strcollUTF8(collator.get(), x.data(), static_cast<int32_t>(x.size()),
                                                      y.data(), static_cast<int32_t>(y.size()), &compareStatus);
      if (U_SUCCESS(compareStatus) && order != UCOL_EQUAL) return order == UCOL_LESS;
    }
    return x < y;
  };
  std::stable_sort(files.begin(), files.end(), less);
}

// The first `count` Unicode scalars of valid UTF-8.
std::string prefixScalars(const std::string& text, std::size_t count, std::size_t* total) {
  std::size_t scalars = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (scalars == count && cut == text.size()) cut = i;
    ++scalars;
  }
  *total = scalars;
  return text.substr(0, cut);
}

}  // namespace

bool AscPull::isValidLocale(const std::string& code) {
  static const Regex pattern("^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{1,8})*$");
  return code.size() <= 35 && pattern.matches(code);
}

bool AscPull::isBlankFile(const fs::path& path) {
  auto text = readText(path);
  return !text || DomainText::trimWhitespaceAndNewlines(*text).empty();
}

std::optional<Size> AscPull::imagePixelSize(const fs::path& path) {
  auto size = ImagePixelSize::read(path);
  if (!size || size->width <= 0 || size->height <= 0) return std::nullopt;
  return Size{std::min(size->width, size->height), std::max(size->width, size->height)};
}

bool AscPull::screenshotMatches(const fs::path& file, const std::string& candidateClass, const std::string& token) {
  const std::string name = file.filename().string();
  if (name.find("_APP_IPHONE_67_") != std::string::npos) {
    if (candidateClass != "iphone-6-9") return false;
    auto size = imagePixelSize(file);
    return size && std::find(kIphone69Sizes.begin(), kIphone69Sizes.end(), *size) != kIphone69Sizes.end();
  }
  if (name.find("_APP_IPAD_PRO_3GEN_129_") != std::string::npos) {
    if (candidateClass != "ipad-13" && candidateClass != "ipad-pro-3gen-129") return false;
    auto size = imagePixelSize(file);
    if (!size) return false;
    return candidateClass == "ipad-13" ? *size == kIpad13Size : *size == kIpadPro129Size;
  }
  return name.find(token) != std::string::npos;
}

CopyPlan AscPull::metadataCopyPlan(const fs::path& projectRoot, const fs::path& stagingDir,
                                   const std::vector<std::string>& locales, const std::vector<std::string>& fields) {
  const fs::path downloaded = stagingDir / "fastlane" / "metadata";
  const fs::path project = projectRoot / "ios" / "fastlane" / "metadata";
  const auto& files = MetadataFieldTables::iosFiles();
  CopyPlan plan;
  for (const auto& locale : locales) {
    for (const auto& field : fields) {
      const std::string plainNote = "metadata:" + field + " (" + locale + ")";
      auto fileName = files.find(field);
      if (fileName == files.end()) {
        plan.notes.push_back(plainNote);
        continue;
      }
      const fs::path source = downloaded / locale / fileName->second;
      const fs::path target = project / locale / fileName->second;
      std::error_code ec;
      if (!fs::exists(source, ec)) {
        plan.notes.push_back(plainNote);
        continue;
      }
      if (!isBlankFile(source) || isBlankFile(target)) {
        plan.copies.push_back({source, target});
        continue;
      }
      // The store's field is empty but the developer has text here: that text is not lost.
      plan.notes.push_back(DomainText::fill(TW_L("metadata:%@ (%@) — store empty, kept local", "Skipped pull target"),
                                            {field, locale}));
    }
  }
  return plan;
}

CopyPlan AscPull::screenshotCopyPlan(const fs::path& projectRoot, const fs::path& stagingDir,
                                     const std::vector<std::string>& locales,
                                     const std::vector<std::string>& deviceClasses) {
  const fs::path downloaded = stagingDir / "fastlane" / "screenshots";
  const fs::path project = projectRoot / "ios" / "fastlane" / "screenshots";
  CopyPlan plan;
  for (const auto& locale : locales) {
    for (const auto& requested : deviceClasses) {
      bool anyKept = false;
      for (const auto& candidate : ScreenshotFolders::candidateClasses(requested)) {
        auto displayType = ScreenshotFolders::displayType(candidate);
        std::error_code ec;
        if (!displayType || !fs::is_directory(downloaded / locale, ec)) continue;
        const std::string token = ScreenshotFolders::token(*displayType);
        std::vector<fs::path> kept;
        for (const auto& entry : listEntries(downloaded / locale)) {
          if (ScreenshotFolders::isScreenshotFile(entry) && screenshotMatches(entry, candidate, token))
            kept.push_back(entry);
        }
        sortByName(kept);
        const fs::path folder = project / locale / ScreenshotFolders::projectFolder(candidate);
        for (std::size_t i = 0; i < kept.size(); ++i) {
          const std::string name = DomainText::decimal(static_cast<long long>(i + 1)) + "." +
                                   ScreenshotFolders::lowerExtension(kept[i]);
          plan.copies.push_back({kept[i], folder / name});
        }
        anyKept = anyKept || !kept.empty();
      }
      if (!anyKept) plan.notes.push_back("screenshots:" + requested + " (" + locale + ")");
    }
  }
  return plan;
}

bool AscPull::screenshotsAlreadyExist(const DeliverDownloadResult& result) {
  return deliverReported(result, {"couldn't download already existing screenshots"});
}

bool AscPull::noLiveVersion(const DeliverDownloadResult& result) {
  return deliverReported(result, {"no live app was found", "could not find a live version"});
}

std::string AscPull::failureMessage(const std::string& message, const DeliverDownloadResult& result) {
  auto line = keyErrorLine(readText(result.logPath).value_or(""));
  if (!line) line = keyErrorLine(result.stdoutText + "\n" + result.stderrText);
  return line ? message + " — " + *line : message;
}

std::optional<std::string> AscPull::keyErrorLine(const std::string& output) {
  static const Regex timeStamp("^\\[[0-9:]+\\]:?\\s*");
  static const Regex whiteRun("\\s+");
  std::optional<std::string> bang;
  std::optional<std::string> error;
  const std::string text = withoutColour(Regex::repairedUTF8(output));
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = DomainText::trimWhitespaceAndNewlines(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (DomainText::startsWith(line, "[!]")) {
      bang = line.substr(3);
      continue;
    }
    std::string rest = line;
    try {
      rest = timeStamp.replacingAll(line, "");
    } catch (const RegexLimitError&) {
    }
    if (DomainText::startsWith(rest, "Error:") || DomainText::startsWith(rest, "error:") ||
        DomainText::startsWith(rest, "ERROR:"))
      error = line;
  }
  auto chosen = bang ? bang : error;
  if (!chosen) return std::nullopt;
  std::string cleaned = SecretsRedactor::redact(DomainText::trimWhitespaceAndNewlines(*chosen));
  try {
    cleaned = whiteRun.replacingAll(cleaned, " ");
  } catch (const RegexLimitError&) {
  }
  std::size_t total = 0;
  std::string head = prefixScalars(cleaned, 199, &total);
  return total > 200 ? head + "…" : cleaned;
}

}  // namespace tw
