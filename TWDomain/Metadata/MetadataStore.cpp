#include "TWDomain/Metadata/MetadataStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Digest.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/LocaleMap.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

const Regex& localePattern() {
  static const Regex pattern(R"(\A[a-zA-Z]{2,3}(-[A-Za-z0-9]{2,8})?\z)");
  return pattern;
}

const Regex& fieldKeyPattern() {
  static const Regex pattern(R"(\A[a-z_]+(?:/(?:default|[0-9]{1,9}))?\z)");
  return pattern;
}

const Regex& emojiPattern() {
  static const Regex pattern(R"([\x{1F300}-\x{1FAFF}\x{2600}-\x{27BF}\x{1F000}-\x{1F02F}\x{1F100}-\x{1F1FF}\x{20E3}])");
  return pattern;
}

const Regex& punctuationRunPattern() {
  static const Regex pattern(
      R"(([.!?*\x{2605}\x{2606}\x{2022}\x{00B7}\x{2026}\x{2665}\x{2661}\x{2192}\x{2190}])\1{2,})");
  return pattern;
}

// A pattern that gives up at its limits counts as no match.
bool matchesSafely(const Regex& pattern, std::string_view text) {
  try {
    return pattern.matches(text);
  } catch (const RegexLimitError&) {
    return false;
  }
}

bool isChangelogCode(std::string_view code) {
  if (code == "default") return true;
  if (code.empty() || code.size() > 9) return false;
  return std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string quoted(const char* format, std::string_view value) { return DomainText::fill(format, {value}); }

bool existsAt(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Resolves `candidate` under `root` and, since the root itself may be a link, proves the result
// also stays inside the project.
fs::path guarded(const fs::path& projectRoot, const fs::path& root, const fs::path& candidate,
                 const std::string& message) {
  try {
    fs::path resolved = PathContainment::resolve(root, candidate, message);
    return PathContainment::resolve(projectRoot, resolved, message);
  } catch (const std::exception&) {
    throw MetadataError::badRequest(message);
  }
}

}  // namespace

MetadataStore::MetadataStore(fs::path projectRoot, DefaultsProvider defaults)
    : projectRoot(std::move(projectRoot)), defaults(std::move(defaults)) {}

IosMetadataDefaults MetadataStore::currentDefaults() const { return defaults ? defaults() : IosMetadataDefaults{}; }

fs::path MetadataStore::iosMetadataRoot() const { return projectRoot / "ios" / "fastlane" / "metadata"; }

fs::path MetadataStore::androidMetadataRoot() const {
  return projectRoot / "android" / "fastlane" / "metadata" / "android";
}

// ---------------------------------------------------------------------------------------------
// Measures

std::string MetadataStore::trimTrailingNewlines(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

std::string MetadataStore::contentHash(std::string_view text) { return sha256Hex(text); }

std::vector<std::string> MetadataStore::copyWarnings(std::string_view text) {
  std::vector<std::string> warnings;
  if (matchesSafely(emojiPattern(), text)) {
    warnings.push_back(TW_L("contains emoji — App Store review may flag per guideline 2.3.7",
                            "copy warning on an App Store listing field"));
  }
  if (matchesSafely(punctuationRunPattern(), text)) {
    warnings.push_back(
        TW_L("contains runs of repeated punctuation — App Store review may flag as spam per guideline 2.3.7",
             "copy warning on an App Store listing field"));
  }
  return warnings;
}

MetadataField MetadataStore::makeField(std::string content, std::int64_t limit, Platform platform) {
  MetadataField field;
  field.charLen = MetadataField::charCount(content);
  field.byteLen = static_cast<std::int64_t>(content.size());
  field.limit = limit;
  field.hash = contentHash(content);
  if (platform == Platform::ios) field.warnings = copyWarnings(content);
  field.content = std::move(content);
  return field;
}

// ---------------------------------------------------------------------------------------------
// Validation

std::string MetadataStore::validateLocale(std::string_view locale) {
  if (!matchesSafely(localePattern(), locale)) {
    throw MetadataError::badRequest(quoted(TW_L("invalid locale '%@'", "metadata error").c_str(), locale));
  }
  return std::string(locale);
}

std::string MetadataStore::validateFieldKey(std::string_view key) {
  if (!matchesSafely(fieldKeyPattern(), key)) {
    throw MetadataError::badRequest(quoted(TW_L("invalid field '%@'", "metadata error").c_str(), key));
  }
  return std::string(key);
}

MetadataStore::AndroidFieldKey MetadataStore::parseAndroidField(std::string_view key) {
  if (MetadataFieldTables::androidFiles().count(key)) return {std::string(key), std::nullopt};
  if (key == "changelog") return {"changelog", "default"};
  if (auto slash = key.find('/'); slash != std::string_view::npos && key.substr(0, slash) == "changelog") {
    std::string_view code = key.substr(slash + 1);
    if (!isChangelogCode(code)) {
      throw MetadataError::badRequest(quoted(TW_L("invalid changelog code '%@'", "metadata error").c_str(), code));
    }
    return {"changelog", std::string(code)};
  }
  throw MetadataError::badRequest(quoted(TW_L("unknown field '%@'", "metadata error").c_str(), key));
}

std::string MetadataStore::validateIosField(std::string_view key) {
  if (!MetadataFieldTables::iosLimits().count(key)) {
    throw MetadataError::badRequest(quoted(TW_L("unknown field '%@'", "metadata error").c_str(), key));
  }
  return std::string(key);
}

std::int64_t MetadataStore::limit(std::string_view key, Platform platform) {
  if (platform == Platform::ios) return MetadataFieldTables::iosLimits().find(validateIosField(key))->second;
  return MetadataFieldTables::androidLimits().find(parseAndroidField(key).kind)->second;
}

// ---------------------------------------------------------------------------------------------
// Paths

fs::path MetadataStore::localeDirectory(std::string_view locale, Platform platform) const {
  std::string code = validateLocale(locale);
  fs::path base = platform == Platform::ios ? iosMetadataRoot() : androidMetadataRoot();
  std::string folder = platform == Platform::ios ? LocaleMap::ascLocale(code) : code;
  return guarded(projectRoot, base, base / folder, TW_L("path escapes metadata root", "metadata error"));
}

fs::path MetadataStore::fieldPath(std::string_view locale, std::string_view key, Platform platform) const {
  fs::path folder = localeDirectory(locale, platform);
  std::string file;
  if (platform == Platform::ios) {
    file = validateIosField(key) + ".txt";
  } else {
    AndroidFieldKey parsed = parseAndroidField(key);
    file = parsed.kind == "changelog" ? "changelogs/" + *parsed.changelogCode + ".txt"
                                      : MetadataFieldTables::androidFiles().find(parsed.kind)->second;
  }
  return guarded(projectRoot, folder, folder / file, TW_L("path escapes locale dir", "metadata error"));
}

fs::path MetadataStore::globalPath(std::string_view key) const {
  if (!MetadataFieldTables::iosGlobalFiles().count(key)) {
    throw MetadataError::badRequest(quoted(TW_L("unknown global field '%@'", "metadata error").c_str(), key));
  }
  fs::path base = iosMetadataRoot();
  return guarded(projectRoot, base, base / MetadataFieldTables::iosGlobalFiles().find(key)->second,
                 TW_L("path escapes metadata root", "metadata error"));
}

fs::path MetadataStore::reviewInformationPath(std::string_view key) const {
  auto file = MetadataFieldTables::reviewFiles().find(key);
  if (file == MetadataFieldTables::reviewFiles().end()) {
    throw MetadataError::badRequest(
        quoted(TW_L("unknown review_information field '%@'", "metadata error").c_str(), key));
  }
  fs::path base = iosMetadataRoot() / "review_information";
  return guarded(projectRoot, base, base / file->second,
                 TW_L("path escapes review_information dir", "metadata error"));
}

// ---------------------------------------------------------------------------------------------
// Reads

std::string MetadataStore::readFile(const fs::path& path) {
  auto unreadable = [&](const std::string& reason) {
    return MetadataError::unreadable(DomainText::fill(
        TW_L("%@ could not be read as UTF-8: %@", "metadata error: file name, then the reason"),
        {path.filename().string(), reason}));
  };
  // Non-blocking, so a FIFO in place of the file cannot hang the read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int error = errno;
    if (!existsAt(path)) return {};
    throw unreadable(std::strerror(error));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
    throw unreadable(folder ? TW_L("it is a folder", "why a listing file could not be read")
                            : TW_L("it is not a regular file", "why a listing file could not be read"));
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      int error = errno;
      ::close(fd);
      throw unreadable(std::strerror(error));
    }
  }
  ::close(fd);
  if (!Regex::isValidUTF8(bytes)) {
    throw unreadable(TW_L("the bytes are not valid UTF-8", "why a listing file could not be read"));
  }
  return bytes;
}

LocaleMetadata MetadataStore::readLocale(std::string_view locale, Platform platform) const {
  validateLocale(locale);
  if (platform == Platform::ios) return LocaleMetadata{readIosLocale(locale)};
  return LocaleMetadata{readAndroidLocale(locale)};
}

AndroidLocaleMetadata MetadataStore::readAndroidLocale(std::string_view locale) const {
  fs::path folder = localeDirectory(locale, Platform::android);
  if (!existsAt(folder)) {
    throw MetadataError::notFound(
        quoted(TW_L("locale '%@' has no metadata directory", "metadata error").c_str(), locale));
  }
  AndroidLocaleMetadata listing;
  listing.locale = std::string(locale);

  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder / "changelogs", ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) names.clear();
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (!DomainText::endsWith(name, ".txt")) continue;
    std::string code = name.substr(0, name.size() - 4);
    if (!isChangelogCode(code)) continue;
    // The same guard as a single read: a linked file may not lead out of the locale.
    fs::path file = fieldPath(locale, "changelog/" + code, Platform::android);
    listing.changelogs.emplace(code, makeField(readFile(file), MetadataFieldTables::changelogLimit,
                                               Platform::android));
  }

  auto readKey = [&](const char* key) {
    fs::path file = fieldPath(locale, key, Platform::android);
    return makeField(readFile(file), MetadataFieldTables::androidLimits().find(key)->second, Platform::android);
  };
  listing.title = readKey("title");
  listing.shortDescription = readKey("short");
  listing.full = readKey("full");
  listing.video = readKey("video");
  return listing;
}

IosLocaleMetadata MetadataStore::readIosLocale(std::string_view locale) const {
  fs::path folder = localeDirectory(locale, Platform::ios);
  if (!existsAt(folder)) {
    throw MetadataError::notFound(
        quoted(TW_L("locale '%@' has no metadata directory", "metadata error").c_str(), locale));
  }
  IosLocaleMetadata listing;
  listing.locale = std::string(locale);

  // Missing URL files read as their defaults; the files themselves appear only on a write.
  IosMetadataDefaults seeds = currentDefaults();
  std::map<std::string, std::string> defaulted;
  for (const char* key : {"marketing_url", "support_url"}) {
    if (existsAt(fieldPath(locale, key, Platform::ios))) continue;
    defaulted.emplace(key, seeds.localeSeed(key));
    listing.backfilledFields.emplace_back(key);
  }

  std::vector<MetadataField> fields;
  for (const auto& key : MetadataFieldTables::iosFieldOrder()) {
    auto seeded = defaulted.find(key);
    std::string content = seeded != defaulted.end() ? seeded->second : readFile(fieldPath(locale, key, Platform::ios));
    fields.push_back(makeField(std::move(content), MetadataFieldTables::iosLimits().find(key)->second, Platform::ios));
  }
  listing.name = std::move(fields[0]);
  listing.subtitle = std::move(fields[1]);
  listing.description = std::move(fields[2]);
  listing.keywords = std::move(fields[3]);
  listing.promotionalText = std::move(fields[4]);
  listing.releaseNotes = std::move(fields[5]);
  listing.supportUrl = std::move(fields[6]);
  listing.marketingUrl = std::move(fields[7]);
  return listing;
}

MetadataField MetadataStore::readField(std::string_view locale, std::string_view key, Platform platform) const {
  fs::path file = fieldPath(locale, key, platform);
  std::int64_t fieldLimit = limit(key, platform);
  return makeField(readFile(file), fieldLimit, platform);
}

void MetadataStore::ensureGlobal() const {
  // Guarded before anything is created, so a linked folder cannot make us create outside.
  fs::path file = globalPath("copyright");
  fs::create_directories(file.parent_path());
  IosMetadataDefaults seeds = currentDefaults();
  if (!existsAt(file)) AtomicFile::writeString(seeds.copyrightHolder, file);
}

void MetadataStore::ensureReviewInformation() const {
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& key : MetadataFieldTables::reviewFieldOrder()) files.emplace_back(key, reviewInformationPath(key));
  fs::create_directories(files.front().second.parent_path());
  auto seeds = currentDefaults().reviewSeeds();
  for (const auto& [key, file] : files) {
    if (!existsAt(file)) AtomicFile::writeString(seeds[key], file);
  }
}

std::string MetadataStore::readOrDefault(const fs::path& file, const std::string& seed) {
  return existsAt(file) ? readFile(file) : seed;
}

IosGlobalMetadata MetadataStore::readIosGlobal() const {
  const std::string content = readOrDefault(globalPath("copyright"), currentDefaults().copyrightHolder);
  return {makeField(content, MetadataFieldTables::iosGlobalLimits().find("copyright")->second, Platform::ios)};
}

IosReviewInformation MetadataStore::readIosReviewInformation() const {
  const auto seeds = currentDefaults().reviewSeeds();
  auto readKey = [&](const std::string& key) {
    return makeField(readOrDefault(reviewInformationPath(key), seeds.at(key)),
                     MetadataFieldTables::reviewLimits().find(key)->second, Platform::ios);
  };
  IosReviewInformation review;
  review.firstName = readKey("first_name");
  review.lastName = readKey("last_name");
  review.phoneNumber = readKey("phone_number");
  review.emailAddress = readKey("email_address");
  review.demoAccountRequired = readKey("demo_account_required");
  review.demoUser = readKey("demo_user");
  review.demoPassword = readKey("demo_password");
  review.notes = readKey("notes");
  return review;
}

void MetadataStore::seedIosDefaults(const std::optional<std::string>& locale) const {
  ensureGlobal();
  ensureReviewInformation();
  if (!locale) return;
  if (!existsAt(localeDirectory(*locale, Platform::ios))) return;
  IosMetadataDefaults seeds = currentDefaults();
  for (const char* key : {"marketing_url", "support_url"}) {
    fs::path file = fieldPath(*locale, key, Platform::ios);
    if (!existsAt(file)) AtomicFile::writeString(seeds.localeSeed(key), file);
  }
}

}  // namespace tw
