#include <fstream>
#include <sstream>

#include "TWCore/AtomicFile.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCJWT.hpp"
#include "TWIntegrations/AppStoreConnect/ASCText.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

namespace {

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

void keepForeignFields(IosStoreState& state, const std::optional<IosStoreState>& cached) {
  state.screenshotOrder = cached ? cached->screenshotOrder : std::nullopt;
  state.screenshotOrderVerifiedAt = cached ? cached->screenshotOrderVerifiedAt : std::nullopt;
  state.twSeenStateHash = cached ? cached->twSeenStateHash : std::nullopt;
}

}  // namespace

double ASCClient::wallSeconds() const { return std::chrono::duration<double>(wall_().time_since_epoch()).count(); }

std::string ASCClient::sidecarFileName(const std::string& key) {
  std::string name = key;
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  return name + ".json";
}

std::filesystem::path ASCClient::sidecarPath(const std::string& key) const { return cacheDir_ / sidecarFileName(key); }

std::optional<std::string> ASCClient::resolveKeyPath() const {
  std::optional<std::string> path;
  try {
    path = keyPath_ ? keyPath_() : std::nullopt;
  } catch (const std::exception& error) {
    log_->error("asc key path lookup failed: {}", error.what());
    return std::nullopt;
  }
  std::error_code ec;
  if (!path || !std::filesystem::exists(*path, ec)) return std::nullopt;
  return path;
}

bool ASCClient::isKeyConfigured() const { return resolveKeyPath().has_value(); }

std::optional<IosStoreState> ASCClient::cachedState(const std::string& key) {
  const double m = monotonic_();
  const double w = wallSeconds();
  auto fresh = [&](const CacheRec& record) {
    return m - record.fetchedAtMono < memoryRecordLifetime && w - record.fetchedAtWall < memoryRecordLifetime;
  };
  std::optional<double> seenStamp;
  {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(key); it != cache_.end()) {
      if (fresh(it->second)) return it->second.state;
      seenStamp = it->second.fetchedAtMono;
    }
  }
  std::optional<IosStoreState> fromDisk;
  if (auto bytes = readFile(sidecarPath(key))) {
    try {
      fromDisk = IosStoreState::decodeSidecar(*bytes);
      fromDisk->cachedFromDisk = true;
    } catch (const std::exception&) {
      fromDisk.reset();
    }
  }
  std::lock_guard lock(mutex_);
  // A record stored while the file was read (a sync, an update) is newer than the file.
  if (auto it = cache_.find(key); it != cache_.end() && (!seenStamp || it->second.fetchedAtMono != *seenStamp)) {
    if (fresh(it->second)) return it->second.state;
  }
  if (!fromDisk) {
    cache_.erase(key);
    return std::nullopt;
  }
  cache_[key] = CacheRec{*fromDisk, m, w};
  return fromDisk;
}

std::vector<std::string> ASCClient::cachedMetadataLocales(const std::string& key) {
  auto state = cachedState(key);
  return state ? state->metadataLocales : std::vector<std::string>{};
}

std::vector<std::string> ASCClient::cachedScreenshotDeviceClasses(const std::string& key) {
  auto state = cachedState(key);
  return state ? state->screenshotDeviceClasses : std::vector<std::string>{};
}

std::optional<Instant> ASCClient::nextSyncAt(const std::string& key) {
  double last = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = lastSyncMono_.find(key);
    if (it == lastSyncMono_.end()) return std::nullopt;
    last = it->second;
  }
  const double remaining = last - monotonic_() + syncInterval;
  if (remaining <= 0) return std::nullopt;
  return wall_() + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(remaining));
}

void ASCClient::clearCache() {
  std::lock_guard lock(mutex_);
  cache_.clear();
  lastSyncMono_.clear();
}

void ASCClient::updateCachedState(const std::string& key, IosStoreState state) {
  const double m = monotonic_();
  const double w = wallSeconds();
  std::lock_guard lock(mutex_);
  cache_[key] = CacheRec{std::move(state), m, w};
}

IosStoreState ASCClient::cachedOrEmpty(const std::string& key) {
  if (auto state = cachedState(key)) return *state;
  return IosStoreState::placeholder(key, true);
}

IosStoreState ASCClient::sync(const std::string& key, bool force) {
  const auto keyPath = resolveKeyPath();
  if (!keyPath) {
    IosStoreState state = cachedOrEmpty(key);
    state.ascApiKeyAvailable = false;
    if (!state.error) state.error = std::string(IosStoreState::noKeyMessage);
    return state;
  }

  // Each sync of a key waits for the one started before it. The job runs on this thread; it has
  // no cancellation, so once started it always runs to its end and stores its result.
  std::promise<IosStoreState> promise;
  std::shared_future<IosStoreState> mine = promise.get_future().share();
  std::shared_future<IosStoreState> previous;
  {
    std::lock_guard lock(mutex_);
    auto& slot = syncChain_[key];
    previous = slot;
    slot = mine;
  }
  if (previous.valid()) previous.wait();

  IosStoreState result;
  try {
    result = runSync(key, force, *keyPath);
  } catch (const std::exception& error) {
    // runSync reports its failures in the state; this only guards the chain.
    log_->error("asc sync failed for {}: {}", key, error.what());
    result = IosStoreState::placeholder(key, true);
    result.error = ASCText::prefix(error.what(), syncErrorCharacters);
  } catch (...) {
    result = IosStoreState::placeholder(key, true);
    result.error = "asc sync failed";
  }
  promise.set_value(result);
  return result;
}

IosStoreState ASCClient::runSync(const std::string& key, bool force, const std::string& keyPath) {
  if (!force) {
    if (auto next = nextSyncAt(key)) {
      IosStoreState state = cachedOrEmpty(key);
      state.rateLimited = true;
      state.nextSyncAt = next;
      state.ascApiKeyAvailable = true;
      return state;
    }
  }

  AscKeyWrapper wrapper;
  try {
    wrapper = AscKeyWrapper::read(keyPath);
  } catch (const std::exception& error) {
    IosStoreState state = cachedOrEmpty(key);
    state.ascApiKeyAvailable = false;
    state.error = "ASC key unreadable: " + std::string(error.what());
    return state;
  }

  std::string token;
  try {
    token = ASCJWT::mintToken(wrapper.keyID, wrapper.issuerID, wrapper.pem, wall_());
  } catch (const std::exception& error) {
    IosStoreState state = cachedOrEmpty(key);
    state.ascApiKeyAvailable = true;
    state.error = "JWT mint failed: " + std::string(error.what());
    return state;
  }

  FetchedState fetched;
  try {
    fetched = fetchState(token, key);
  } catch (const std::exception& error) {
    log_->error("asc sync failed for {}: {}", key, error.what());
    IosStoreState state = cachedOrEmpty(key);
    state.ascApiKeyAvailable = true;
    state.error = ASCText::prefix(error.what(), syncErrorCharacters);
    return state;
  }

  IosStoreState state;
  state.bundleId = key;
  state.appId = fetched.appId;
  state.testflightBuilds = std::move(fetched.testflightBuilds);
  state.appStoreVersions = std::move(fetched.appStoreVersions);
  state.metadataLocales = std::move(fetched.metadataLocales);
  state.screenshotDeviceClasses = std::move(fetched.screenshotDeviceClasses);
  state.fetchedAt = wall_();
  state.cachedFromDisk = false;
  state.rateLimited = false;
  state.ascApiKeyAvailable = true;
  keepForeignFields(state, cachedState(key));

  if (state.appId) {
    try {
      state.buildUploads = fetchBuildUploads(token, *state.appId);
    } catch (const std::exception& error) {
      state.buildUploadsError = ASCText::prefix(error.what(), buildUploadsErrorCharacters);
    }
    // Fields written by others while the uploads were listed survive.
    if (auto cached = cachedState(key)) keepForeignFields(state, cached);
  }

  {
    const double m = monotonic_();
    const double w = wallSeconds();
    std::lock_guard lock(mutex_);
    cache_[key] = CacheRec{state, m, w};
  }
  {
    const double m = monotonic_();
    std::lock_guard lock(mutex_);
    lastSyncMono_[key] = m;
  }

  try {
    AtomicFile::write(state.encodedSidecar(), sidecarPath(key));
  } catch (const std::exception& error) {
    log_->error("asc-cache sidecar write failed for {}: {}", key, error.what());
  }
  return state;
}

ASCClient::FetchedState ASCClient::fetchState(const std::string& token, const std::string& key) {
  FetchedState fetched;
  fetched.appId = appIdForBundleId(token, key);
  if (!fetched.appId) return fetched;
  fetched.testflightBuilds = fetchTestFlightBuilds(token, *fetched.appId);
  fetched.appStoreVersions = fetchAppStoreVersions(token, *fetched.appId);
  if (fetched.appStoreVersions.empty()) return fetched;
  const std::string& versionId = fetched.appStoreVersions.front().versionId;
  try {
    fetched.metadataLocales = fetchMetadataLocales(token, versionId);
  } catch (const std::exception& error) {
    log_->error("locale fetch failed for {}: {}", key, error.what());
  }
  try {
    fetched.screenshotDeviceClasses = fetchScreenshotDeviceClasses(token, versionId);
  } catch (const std::exception& error) {
    log_->error("device-class fetch failed for {}: {}", key, error.what());
  }
  return fetched;
}

}  // namespace tw
