#include "TWCore/ConfigStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/EventBus.hpp"

namespace tw {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkSteps = 16;

ConfigStore::DiskStamp stampOf(const struct stat& info) {
  ConfigStore::DiskStamp stamp;
  stamp.mtime = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                      std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  stamp.size = static_cast<std::int64_t>(info.st_size);
  return stamp;
}

[[noreturn]] void throwFileError(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

struct FileContents {
  std::string bytes;
  ConfigStore::DiskStamp stamp;
};

// The file's bytes and the stamp of the very file read; nothing when there is no file.
std::optional<FileContents> readFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    // A missing file, a missing folder on the way or a link chain that leads nowhere: no file.
    if (error == ENOENT || error == ENOTDIR || error == ELOOP) return std::nullopt;
    throwFileError("cannot open the configuration file", path, error);
  }
  FileContents contents;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    throwFileError("cannot read the configuration file", path, error);
  }
  contents.stamp = stampOf(info);
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      throwFileError("cannot read the configuration file", path, error);
    }
    contents.bytes.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return contents;
}

}  // namespace

ConfigStore::ConfigStore(TWPaths paths, std::shared_ptr<EventBus> bus, FileWriter writer)
    : paths_(std::move(paths)), bus_(std::move(bus)), writer_(std::move(writer)) {}

// GCC 12's std::atomic<std::shared_ptr> never releases the value it holds when destroyed.
ConfigStore::~ConfigStore() { snapshot_.store(nullptr); }

fs::path ConfigStore::configFileURL() const {
  fs::path current = paths_.configFile();
  for (int step = 0; step < kMaxLinkSteps; ++step) {
    std::error_code error;
    fs::path target = fs::read_symlink(current, error);
    if (error) break;
    current = (target.is_absolute() ? target : current.parent_path() / target).lexically_normal();
  }
  return current;
}

std::optional<ConfigStore::DiskStamp> ConfigStore::readDiskStamp() const {
  struct stat info {};
  if (::stat(configFileURL().c_str(), &info) != 0) return std::nullopt;
  return stampOf(info);
}

bool ConfigStore::isFirstRun() const {
  std::lock_guard state(stateMutex_);
  return isFirstRun_;
}

bool ConfigStore::hasChangedOnDisk() {
  std::lock_guard operation(operationMutex_);
  std::optional<DiskStamp> known;
  {
    std::lock_guard state(stateMutex_);
    if (!raw_) return false;
    known = diskStamp_;
  }
  return readDiskStamp() != known;
}

std::shared_ptr<const TWConfig> ConfigStore::current() {
  std::shared_ptr<const Snapshot> kept = snapshot_.load();
  if (!kept || readDiskStamp() != kept->stamp) {
    ensureLoaded();
    kept = snapshot_.load();
  }
  return std::shared_ptr<const TWConfig>(kept, &kept->normalized);
}

void ConfigStore::publishLocked(std::optional<TWConfig> normalized) {
  if (!raw_) {
    snapshot_.store(nullptr);
    return;
  }
  if (!normalized) normalized = raw_->normalized();
  snapshot_.store(std::make_shared<const Snapshot>(Snapshot{std::move(*normalized), diskStamp_}));
}

TWConfig ConfigStore::loadLocked() {
  {
    // The snapshot follows raw_ (reload clears both), so it answers for the held configuration.
    std::shared_ptr<const Snapshot> kept = snapshot_.load();
    if (kept && readDiskStamp() == kept->stamp) return kept->normalized;
  }

  std::optional<FileContents> contents = readFile(configFileURL());
  if (contents) {
    const JSONValue document = TWConfig::parseDocument(contents->bytes);
    TWConfig decoded = TWConfig::fromJSON(document);
    decoded.validateRoots();
    TWConfig normalized = decoded.normalized();
    std::lock_guard state(stateMutex_);
    raw_ = std::move(decoded);
    unknownKeys_ = TWConfig::unknownKeys(document);
    diskStamp_ = contents->stamp;
    isFirstRun_ = false;
    publishLocked(normalized);
    return normalized;
  }

  TWConfig defaults = TWConfig::defaults();
  TWConfig normalized = defaults.normalized();
  std::lock_guard state(stateMutex_);
  raw_ = std::move(defaults);
  unknownKeys_.clear();
  diskStamp_.reset();
  isFirstRun_ = true;
  publishLocked(normalized);
  return normalized;
}

void ConfigStore::saveLocked(const TWConfig& config) {
  JSONValue document = config.toJSON();
  {
    std::lock_guard state(stateMutex_);
    for (const auto& [key, value] : unknownKeys_) document.mutableObject()->emplace(key, value);
  }
  const std::string bytes = AtomicFile::encodeJSON(document);
  if (writer_) {
    writer_(bytes, configFileURL());
  } else {
    AtomicFile::writeData(bytes, configFileURL());
  }
  std::optional<DiskStamp> stamp = readDiskStamp();
  std::lock_guard state(stateMutex_);
  raw_ = config;
  diskStamp_ = stamp;
  isFirstRun_ = false;
  publishLocked();
}

// Keeps the bytes of a file that is about to be overwritten although it could not be loaded.
void ConfigStore::keepUndecodableCopyLocked() {
  fs::path file = configFileURL();
  std::optional<FileContents> contents;
  try {
    contents = readFile(file);
  } catch (const fs::filesystem_error&) {
    return;  // unreadable bytes cannot be kept
  }
  if (!contents) return;
  struct stat info {};
  std::optional<mode_t> mode;
  if (::stat(file.c_str(), &info) == 0) mode = info.st_mode & 07777;
  fs::path copy = file;
  copy += ".corrupt";
  AtomicFile::writeData(contents->bytes, copy, mode);
}

void ConfigStore::announce(Announcement announcement) {
  if (!bus_) return;
  if (announcement != Announcement::settings) bus_->publish(TWEvent(TWEvent::ConfigRootsChanged{}));
  if (announcement != Announcement::roots) bus_->publish(TWEvent(TWEvent::ConfigSettingsChanged{}));
}

TWConfig ConfigStore::ensureLoaded() {
  std::lock_guard operation(operationMutex_);
  return loadLocked();
}

TWConfig ConfigStore::reload() {
  std::lock_guard operation(operationMutex_);
  std::optional<TWConfig> remembered;
  {
    std::lock_guard state(stateMutex_);
    remembered = std::move(raw_);
    raw_.reset();
    publishLocked();
  }
  try {
    return loadLocked();
  } catch (...) {
    std::lock_guard state(stateMutex_);
    raw_ = std::move(remembered);
    publishLocked();
    throw;
  }
}

TWConfig ConfigStore::normalizeAndSave() {
  std::lock_guard operation(operationMutex_);
  loadLocked();
  TWConfig stored;
  {
    std::lock_guard state(stateMutex_);
    stored = *raw_;
  }
  saveLocked(stored);
  return stored.normalized();
}

void ConfigStore::save(const TWConfig& config) {
  std::lock_guard operation(operationMutex_);
  saveLocked(config);
}

TWConfig ConfigStore::mutateLocked(const std::function<void(TWConfig&)>& change) {
  loadLocked();
  TWConfig copy;
  {
    std::lock_guard state(stateMutex_);
    copy = *raw_;
  }
  change(copy);
  saveLocked(copy);
  return copy.normalized();
}

TWConfig ConfigStore::replace(TWConfig config) {
  config.validateRoots();
  config.schemaVersion = TWConfig::currentSchemaVersion;
  TWConfig result;
  {
    std::lock_guard operation(operationMutex_);
    bool loadFailed = false;
    try {
      loadLocked();
    } catch (...) {
      loadFailed = true;
    }
    std::optional<TWConfig> held;
    {
      std::lock_guard state(stateMutex_);
      held = raw_;
    }
    if (held) {
      config.agent = held->agent;
      if (!config.storeState) config.storeState = held->storeState;
      if (!config.codingAgent) config.codingAgent = held->codingAgent;
    }
    if (loadFailed) keepUndecodableCopyLocked();
    saveLocked(config);
    result = config.normalized();
  }
  announce(Announcement::rootsThenSettings);
  return result;
}

namespace {

// The stored form of a root the caller passes back as read: callers get the roots with "~"
// expanded and hand them back with a root added, dropped or renamed. The path text the user
// stored stays; a new root is stored as given.
TWConfig::PortfolioRoot storedForm(const TWConfig::PortfolioRoot& given,
                                   const std::vector<TWConfig::PortfolioRoot>& stored) {
  for (const auto& root : stored) {
    if (root.path != given.path && TWConfig::expandingTilde(root.path) != given.path) continue;
    TWConfig::PortfolioRoot kept = given;
    kept.path = root.path;
    return kept;
  }
  return given;
}

}  // namespace

std::vector<TWConfig::PortfolioRoot> ConfigStore::setPortfolioRoots(
    const std::vector<TWConfig::PortfolioRoot>& roots) {
  if (roots.empty()) throw TWConfigError::emptyRoots();
  std::vector<TWConfig::PortfolioRoot> given;
  given.reserve(roots.size());
  for (const auto& root : roots) {
    std::string path = trimmingWhitespaceAndNewlines(root.path);
    if (path.empty()) throw TWConfigError::missingRootPath();
    given.emplace_back(std::move(path), root.label);
  }
  TWConfig::validateRoots(given);
  std::vector<TWConfig::PortfolioRoot> saved;
  {
    std::lock_guard operation(operationMutex_);
    mutateLocked([&](TWConfig& config) {
      saved.clear();
      for (const auto& root : given) saved.push_back(storedForm(root, config.portfolioRoots));
      config.portfolioRoots = saved;
    });
  }
  announce(Announcement::roots);
  return saved;
}

TWConfig ConfigStore::applyGeneral(const GeneralPatch& patch) {
  TWConfig result;
  {
    std::lock_guard operation(operationMutex_);
    result = mutateLocked([&](TWConfig& config) { patch.apply(config); });
  }
  announce(Announcement::settings);
  return result;
}

TWConfig ConfigStore::updateAgent(const TWConfig::Agent& agent) {
  TWConfig result;
  {
    std::lock_guard operation(operationMutex_);
    result = mutateLocked([&](TWConfig& config) { config.agent = agent; });
  }
  announce(Announcement::settings);
  return result;
}

TWConfig ConfigStore::updateCredentials(const CredentialsPatch& patch) {
  TWConfig result;
  {
    std::lock_guard operation(operationMutex_);
    result = mutateLocked([&](TWConfig& config) { patch.apply(config); });
  }
  announce(Announcement::settings);
  return result;
}

}  // namespace tw
