#include "TWDomain/PortfolioScanner.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "TWCore/AppID.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWCore/TWError.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path.lexically_normal() : canonical;
}

bool liesInside(const fs::path& candidate, const fs::path& root) {
  std::string rootText = root.string(), text = candidate.string();
  if (text == rootText) return true;
  std::string prefix = !rootText.empty() && rootText.back() == '/' ? rootText : rootText + "/";
  return DomainText::startsWith(text, prefix);
}

// Seconds and nanoseconds: the text only has to differ for different times.
std::string mtimeText(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "0";
  char buffer[48];
  auto [secondsEnd, ec1] = std::to_chars(buffer, buffer + 24, static_cast<long long>(info.st_mtim.tv_sec));
  *secondsEnd = '.';
  auto [end, ec2] = std::to_chars(secondsEnd + 1, buffer + sizeof buffer, static_cast<long>(info.st_mtim.tv_nsec));
  return std::string(buffer, end);
}

// Which file a path names, and its times: differs when the folder is replaced, moved away,
// re-permissioned or its entries change.
std::string anchorText(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "-";
  auto time = [](const timespec& at) { return std::to_string(at.tv_sec) + "." + std::to_string(at.tv_nsec); };
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_mode) + ":" +
         time(info.st_mtim) + ":" + time(info.st_ctim);
}

std::string contextLineOf(const ProjectReader::ScanContext& context) {
  return "ctx:" + context.ascApiKeyGlob.value_or("") + "|" + (context.ascCacheDir ? context.ascCacheDir->string() : "") +
         "|" + (context.playCacheDir ? context.playCacheDir->string() : "");
}

std::string rootParentText(const std::string& rootPath) {
  std::string trimmed = rootPath;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return fs::path(trimmed).parent_path().string();
}

std::string underscored(std::string name) {
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

}  // namespace

PortfolioScanner::PortfolioScanner(EventBus* bus, ContextProvider contextProvider,
                                   FolderChangeMonitor::AddWatch addWatch)
    : bus_(bus), contextProvider_(std::move(contextProvider)), monitor_(std::move(addWatch)) {}

std::vector<PortfolioScanner::Root> PortfolioScanner::rootsOf(const TWConfig& config) {
  std::vector<Root> roots;
  for (const auto& root : config.portfolioRoots) roots.push_back({TWConfig::canonicalPath(root.path), root.label});
  return roots;
}

std::string PortfolioScanner::rootId(std::string_view rootPath) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(rootPath.data(), rootPath.size(), digest, &length, EVP_sha1(), nullptr) != 1) return "00000000";
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < 4 && i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

bool PortfolioScanner::isFlutterApp(const fs::path& folder) {
  return ProjectText::isRegularFile(folder / "pubspec.yaml") &&
         (ProjectText::isDirectory(folder / "android") || ProjectText::isDirectory(folder / "ios"));
}

bool PortfolioScanner::isSymlink(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::vector<PortfolioScanner::Entry> PortfolioScanner::listFolder(const fs::path& folder) {
  if (::access(folder.c_str(), R_OK) != 0) throw TWError::ioFailed("permission denied");
  std::vector<Entry> entries;
  for (const auto& item : fs::directory_iterator(folder))  // a listing error is passed on
    entries.push_back({item.path(), item.path().filename().string()});
  return entries;
}

bool PortfolioScanner::passesFilter(const Entry& entry, const std::vector<std::string>& excludeDirs) {
  if (std::find(excludeDirs.begin(), excludeDirs.end(), entry.name) != excludeDirs.end()) return false;
  if (DomainText::startsWith(entry.name, ".")) return false;
  return ProjectText::isDirectory(entry.path);
}

PortfolioScanner::SignatureInputs PortfolioScanner::signatureInputs(const std::vector<Root>& roots,
                                                                    const std::vector<std::string>& excludeDirs,
                                                                    const ProjectReader::ScanContext& context) {
  SignatureInputs inputs{roots, excludeDirs, contextLineOf(context), {}};
  for (const auto& root : roots) inputs.anchors.push_back(anchorText(root.path));
  for (const auto& folder : {context.ascCacheDir, context.playCacheDir})
    inputs.anchors.push_back(folder ? anchorText(folder->string()) : "");
  return inputs;
}

bool PortfolioScanner::unchangedSinceSignature(const SignatureInputs& inputs) {
  return cachedSignature_ && cachedInputs_ && *cachedInputs_ == inputs && !monitor_.changed();
}

std::vector<std::string> PortfolioScanner::signature(const std::vector<Root>& roots,
                                                     const std::vector<std::string>& excludeDirs,
                                                     const ProjectReader::ScanContext& context) {
  // Each folder is watched before it is read, so a change after the read is never missed.
  std::vector<std::string> lines;
  for (const auto& root : roots) {
    lines.push_back("root:" + root.path + "|" + root.label);
    monitor_.watchEntries(root.path);
    std::vector<std::string> entryLines;
    try {
      for (const auto& entry : listFolder(root.path)) {
        if (passesFilter(entry, excludeDirs)) {
          monitor_.watchEntries(entry.path.string());
          entryLines.push_back(entry.name + "|" + mtimeText(entry.path));
        } else if (isSymlink(entry.path)) {
          // A link may start or stop naming a folder without its root folder changing.
          monitor_.distrust();
        }
      }
    } catch (const std::exception&) {
      entryLines.clear();  // an unlistable root contributes its root line only
    }
    std::sort(entryLines.begin(), entryLines.end());
    lines.insert(lines.end(), entryLines.begin(), entryLines.end());
  }
  lines.push_back(contextLineOf(context));
  std::vector<std::string> sidecars;
  for (const auto& folder : {context.ascCacheDir, context.playCacheDir}) {
    if (!folder) continue;
    monitor_.watchContents(folder->string());
    std::error_code ec;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (DomainText::startsWith(name, ".") || it->path().extension() != ".json") continue;
      sidecars.push_back("sidecar:" + it->path().string() + "|" + mtimeText(it->path()));
    }
  }
  std::sort(sidecars.begin(), sidecars.end());
  lines.insert(lines.end(), sidecars.begin(), sidecars.end());
  return lines;
}

ScanResult PortfolioScanner::scan(const std::vector<Root>& roots, const std::vector<std::string>& excludeDirs) {
  return *scanShared(roots, excludeDirs);
}

std::shared_ptr<const ScanResult> PortfolioScanner::scanShared(const std::vector<Root>& roots,
                                                               const std::vector<std::string>& excludeDirs) {
  std::lock_guard lock(mutex_);
  return scanLocked(roots, excludeDirs);
}

std::shared_ptr<const ScanResult> PortfolioScanner::scanLocked(const std::vector<Root>& roots,
                                                               const std::vector<std::string>& excludeDirs) {
  lastRoots_ = roots;
  lastExcludeDirs_ = excludeDirs;
  ProjectReader::ScanContext context = contextProvider_ ? contextProvider_() : ProjectReader::ScanContext{};
  SignatureInputs inputs = signatureInputs(roots, excludeDirs, context);
  if (cachedResult_ && unchangedSinceSignature(inputs)) return cachedResult_;

  monitor_.begin();
  std::vector<std::string> newSignature = signature(roots, excludeDirs, context);
  if (monitor_.hitWatchLimit() && !watchLimitLogged_) {
    watchLimitLogged_ = true;
    TWLog::logger("portfolio-scanner")
        ->warn("portfolio scanner: inotify watch limit reached; every scan checks every app folder instead");
  }
  cachedInputs_ = std::move(inputs);
  if (cachedResult_ && cachedSignature_ && *cachedSignature_ == newSignature) return cachedResult_;

  ScanResult result;
  std::map<std::string, ScannedApp> index;
  for (const auto& root : roots) {
    if (!ProjectText::isDirectory(root.path)) {
      result.warnings.push_back(DomainText::fill(
          TW_L("portfolio root '%@' does not exist: %@", "Scan warning: root label, then its path"),
          {root.label, root.path}));
      result.missingRoot = true;
      continue;
    }
    const fs::path resolvedRoot = resolved(root.path);
    if (ProjectText::exists(resolvedRoot / "pubspec.yaml")) {
      result.warnings.push_back(DomainText::fill(
          TW_L("'%@' is itself a Flutter app — Tidewell lists the apps inside the folder you choose. Use the folder "
               "that contains it (%@) instead, in Settings → Portfolio Roots.",
               "Scan warning: root label, then the parent folder's path"),
          {root.label, rootParentText(root.path)}));
    }
    std::vector<Entry> entries;
    try {
      entries = listFolder(root.path);
    } catch (const std::exception& error) {
      result.warnings.push_back(DomainText::fill(
          TW_L("portfolio root '%@' could not be read: %@ (%@)", "Scan warning: root label, path, reason"),
          {root.label, root.path, error.what()}));
      continue;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    const std::string id = rootId(root.path);
    for (const auto& entry : entries) {
      if (!passesFilter(entry, excludeDirs)) continue;
      const fs::path folder = resolved(entry.path);
      if (!liesInside(folder, resolvedRoot)) {
        if (isSymlink(entry.path)) {
          result.warnings.push_back(DomainText::fill(
              TW_L("'%@' in root '%@' is a symlink to %@, which lives outside the root — skipping. Add the real "
                   "target as its own portfolio folder if you want it to show up.",
                   "Scan warning: entry name, root label, link target"),
              {entry.name, root.label, folder.string()}));
        }
        continue;
      }
      if (!ProjectText::exists(folder / "pubspec.yaml")) continue;
      if (auto existing = index.find(entry.name); existing != index.end()) {
        const std::string& first = existing->second.rootLabel;
        result.warnings.push_back(DomainText::fill(
            TW_L("App slug '%@' exists in roots '%@' and '%@' — using '%@'; rename one folder to disambiguate.",
                 "Scan warning: folder name, first root label, second root label, first root label"),
            {entry.name, first, root.label, first}));
        continue;
      }
      const bool flutterApp = isFlutterApp(folder);
      if (!AppID::isValid(entry.name) && flutterApp) {
        result.warnings.push_back(DomainText::fill(
            TW_L("'%@' in root '%@' has a folder name Tidewell can't use as an app ID — rename the folder using only "
                 "letters, digits, '-' and '_' (for example %@).",
                 "Scan warning: folder name, root label, suggested name"),
            {entry.name, root.label, underscored(entry.name)}));
      }
      index[entry.name] = ScannedApp{entry.name, resolvedRoot, root.label, folder};
      if (flutterApp) {
        AppSummary app = ProjectReader::readSummary(folder, context);
        app.rootId = id;
        app.rootLabel = root.label;
        result.apps.push_back(std::move(app));
      }
    }
  }
  cachedResult_ = std::make_shared<const ScanResult>(std::move(result));
  cachedSignature_ = std::move(newSignature);
  index_ = std::move(index);
  return cachedResult_;
}

std::optional<ScanResult> PortfolioScanner::readApp(const std::set<std::string>& appIDs) {
  std::lock_guard lock(mutex_);
  if (!cachedResult_) return std::nullopt;
  std::vector<std::pair<std::size_t, fs::path>> positions;
  for (const auto& appID : appIDs) {
    auto entry = index_.find(appID);
    if (entry == index_.end()) return std::nullopt;
    const std::string projectPath = entry->second.projectPath.string();
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < cachedResult_->apps.size(); ++i)
      if (cachedResult_->apps[i].path == projectPath) matches.push_back(i);
    if (matches.size() > 1) return std::nullopt;
    const bool flutterApp = isFlutterApp(entry->second.projectPath);
    if (flutterApp != (matches.size() == 1)) return std::nullopt;
    if (flutterApp) positions.emplace_back(matches.front(), entry->second.projectPath);
  }
  if (positions.empty()) return *cachedResult_;
  ProjectReader::ScanContext context = contextProvider_ ? contextProvider_() : ProjectReader::ScanContext{};
  ScanResult result = *cachedResult_;
  for (const auto& [position, folder] : positions) {
    AppSummary app = ProjectReader::readSummary(folder, context);
    app.rootId = result.apps[position].rootId;
    app.rootLabel = result.apps[position].rootLabel;
    result.apps[position] = std::move(app);
  }
  cachedResult_ = std::make_shared<const ScanResult>(result);
  return result;
}

void PortfolioScanner::invalidate() {
  std::lock_guard lock(mutex_);
  cachedResult_.reset();
  cachedSignature_.reset();
  cachedInputs_.reset();
  index_.clear();
}

std::optional<ScanResult> PortfolioScanner::lastResult() const {
  std::lock_guard lock(mutex_);
  if (!cachedResult_) return std::nullopt;
  return *cachedResult_;
}

std::shared_ptr<const ScanResult> PortfolioScanner::lastResultShared() const {
  std::lock_guard lock(mutex_);
  return cachedResult_;
}

std::optional<PortfolioScanner::ScannedApp> PortfolioScanner::scannedApp(const std::string& appID) const {
  std::lock_guard lock(mutex_);
  auto found = index_.find(appID);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

std::vector<PortfolioScanner::ScannedApp> PortfolioScanner::scannedApps() const {
  std::lock_guard lock(mutex_);
  std::vector<ScannedApp> out;
  for (const auto& [id, app] : index_) out.push_back(app);
  return out;
}

fs::path PortfolioScanner::resolveApp(const std::string& appID) {
  AppID::validate(appID);
  std::lock_guard lock(mutex_);
  auto found = index_.find(appID);
  if (found == index_.end() && !lastRoots_.empty()) {
    std::vector<Root> roots = lastRoots_;
    std::vector<std::string> excluded = lastExcludeDirs_;
    scanLocked(roots, excluded);
    found = index_.find(appID);
  }
  if (found == index_.end()) throw TWError::appNotFound(appID);
  const ScannedApp& app = found->second;
  if (!ProjectText::isDirectory(app.projectPath) || !ProjectText::exists(app.projectPath / "pubspec.yaml"))
    throw TWError::appNotFound(appID);
  PathContainment::resolve(app.rootPath, app.projectPath, "path escapes portfolio root");
  return app.projectPath;
}

}  // namespace tw
