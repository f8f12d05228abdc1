#include "TWDomain/Doctor/LoginStatusService.hpp"

#include "TWCore/APICounter.hpp"
#include "TWCore/TWLog.hpp"
#include "TWIntegrations/AppStoreConnect/ASCJWT.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

LoginStatusService::LoginStatusService(Deps deps) : deps_(std::move(deps)), store_(deps_.stateURL) {}

bool LoginStatusService::isRefreshing() const {
  std::lock_guard lock(mutex_);
  return inFlight_.has_value();
}

std::optional<LoginReport> LoginStatusService::cachedReport() {
  {
    std::lock_guard lock(mutex_);
    if (cached_ || loadedFromDisk_) return cached_;
    loadedFromDisk_ = true;
  }
  std::optional<LoginReport> stored = store_.load();
  std::lock_guard lock(mutex_);
  // A check that finished during the read is newer than the file.
  if (!cached_) cached_ = std::move(stored);
  return cached_;
}

std::optional<LoginReport> LoginStatusService::refresh() {
  std::shared_future<std::optional<LoginReport>> running;
  std::promise<std::optional<LoginReport>> starting;
  bool starter = false;
  {
    std::lock_guard lock(mutex_);
    if (inFlight_) {
      running = *inFlight_;
    } else {
      running = starting.get_future().share();
      inFlight_ = running;
      starter = true;
    }
  }
  if (!starter) return running.get();

  std::optional<LoginReport> fresh;
  try {
    std::optional<LoginProbeEngine> engine = deps_.makeEngine ? deps_.makeEngine() : std::nullopt;
    if (engine) fresh = engine->run();
  } catch (const std::exception& error) {
    TWLog::logger("logins")->error("login check failed: {}", error.what());
  }
  {
    std::lock_guard lock(mutex_);
    inFlight_.reset();
    if (fresh) {
      cached_ = fresh;
      loadedFromDisk_ = true;
    }
  }
  starting.set_value(fresh);
  if (fresh) {
    try {
      store_.save(*fresh);
    } catch (const std::exception& error) {
      // The report still answers this launch; the file only spares the next one a check.
      TWLog::logger("logins")->warn("login-status.json not written: {}", error.what());
    }
  }
  return fresh;
}

std::optional<LoginReport> LoginStatusService::report(double maxAge, Instant now) {
  if (std::optional<LoginReport> kept = cachedReport()) {
    if (maxAge > std::chrono::duration<double>(now - kept->checkedAt).count()) return kept;
  }
  if (std::optional<LoginReport> fresh = refresh()) return fresh;
  std::lock_guard lock(mutex_);
  return cached_;
}

LoginProbeEngine::ASCPing LoginStatusService::pingASC(const AscKeyWrapper& key, HTTPTransport& transport,
                                                      const std::string& apiRoot, APICounter* counter) {
  const std::string token = ASCJWT::mint(key.keyID, key.issuerID, key.pem, std::chrono::system_clock::now());
  HTTPRequest request;
  request.url = apiRoot + "/apps?limit=1&fields%5Bapps%5D=bundleId";
  request.timeout = std::chrono::seconds(20);
  request.headers = {{"Authorization", "Bearer " + token}};
  const HTTPResponse response = transport.send(request);
  if (counter) counter->recordASC(1);
  return {static_cast<int>(response.status), response.body};
}

}  // namespace tw
