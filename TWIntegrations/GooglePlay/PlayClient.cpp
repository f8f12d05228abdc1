#include "TWIntegrations/GooglePlay/PlayClient.hpp"

#include <condition_variable>
#include <system_error>

#include "TWCore/APICounter.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

namespace {

bool isPlainPathText(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (unsigned char c : path)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

// A server that echoes the request back must not carry the bearer into an error or a log.
std::string withoutToken(std::string text, const std::string& token) {
  if (token.size() < 8) return text;
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
    text.replace(at, token.size(), "<redacted>");
    at += 10;
  }
  return text;
}

}  // namespace

// ---- PlayPath -----------------------------------------------------------------------------------

PlayPath& PlayPath::text(std::string_view fixed) {
  encoded_ += fixed;
  raw_ += fixed;
  return *this;
}

PlayPath& PlayPath::value(std::string_view outside) {
  if (outside.empty() || outside == "." || outside == "..") usable_ = false;
  encoded_ += percentEncoded(outside);
  raw_ += outside;
  return *this;
}

std::string PlayPath::build() const {
  if (!usable_) throw PlayHTTPError(0, "bad URL path " + raw_);
  return encoded_;
}

// ---- Construction -------------------------------------------------------------------------------

const std::vector<std::string>& PlayClient::oauthScopes() {
  static const std::vector<std::string> scopes = {"https://www.googleapis.com/auth/androidpublisher",
                                                  "https://www.googleapis.com/auth/playdeveloperreporting"};
  return scopes;
}

PlayClient::PlayClient(std::shared_ptr<HTTPTransport> transport, TokenProvider tokens,
                       std::shared_ptr<APICounter> counter, std::filesystem::path cacheDir, KeyPathProvider saPath,
                       MonotonicClock monotonic, WallClock wall, Sleeper sleeper, PlayEndpoints endpoints)
    : log_(TWLog::logger("play-client")),
      transport_(std::move(transport)),
      tokens_(std::move(tokens)),
      counter_(std::move(counter)),
      cacheDir_(std::move(cacheDir)),
      saPath_(std::move(saPath)),
      monotonic_(std::move(monotonic)),
      wall_(std::move(wall)),
      sleeper_(std::move(sleeper)),
      endpoints_(std::move(endpoints)) {}

double PlayClient::systemMonotonic() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Instant PlayClient::systemWall() { return std::chrono::system_clock::now(); }

void PlayClient::systemSleeper(double seconds, std::stop_token stop) {
  if (!(seconds > 0) || stop.stop_requested()) return;
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
}

std::filesystem::path PlayClient::sidecarPath(std::string_view packageName) const {
  return cacheDir_ / PlayState::sidecarFileName(packageName);
}

// ---- Key and token ------------------------------------------------------------------------------

std::optional<std::string> PlayClient::resolveServiceAccountPath() const {
  auto path = saPath_ ? saPath_() : std::nullopt;
  if (!path || path->empty()) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::exists(*path, error)) return std::nullopt;
  return path;
}

bool PlayClient::isServiceAccountConfigured() const { return resolveServiceAccountPath().has_value(); }

std::string PlayClient::bearerToken(const std::string& keyPath, std::stop_token stop) const {
  if (!tokens_) throw PlayWriteError(std::string(noServiceAccount));
  return tokens_(keyPath, oauthScopes(), stop);
}

std::string PlayClient::writeToken(std::stop_token stop) const {
  auto keyPath = resolveServiceAccountPath();
  if (!keyPath) throw PlayWriteError(std::string(noServiceAccount));
  return bearerToken(*keyPath, stop);
}

// ---- Requests -----------------------------------------------------------------------------------

std::string PlayClient::send(const std::string& method, const std::string& path, const std::string& token,
                             const std::optional<std::string>& body, std::stop_token stop) const {
  HTTPRequest request;
  request.url = endpoints_.apiBase + path;
  if (!isPlainPathText(path) || !URLParts::parse(request.url)) throw PlayHTTPError(0, "bad URL path " + path);
  request.method = method;
  request.timeout = requestTimeout;
  request.headers.emplace_back("Authorization", "Bearer " + token);
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = *body;
  }
  HTTPResponse response = transport_->send(request, stop);
  if (response.status >= 200 && response.status <= 299) return std::move(response.body);
  throw PlayHTTPError(response.status, withoutToken(PlayHTTPError::bodyText(response.body), token));
}

std::string PlayClient::call(const std::string& method, const std::string& path, const std::string& token,
                             const std::optional<std::string>& body, std::stop_token stop) const {
  double delay = firstRetryDelay;
  for (int attempt = 0;; ++attempt) {
    try {
      std::string answer = send(method, path, token, body, stop);
      if (counter_) counter_->recordPlay(1);
      return answer;
    } catch (const PlayHTTPError& error) {
      // Only a rate-limit answer is retried: the server refused the request, so even a POST
      // that creates something is safe to send again.
      if (error.status() != 429 || attempt >= maxAttempts - 1) throw;
    }
    sleeper_(delay, stop);
    delay *= 2;
  }
}

void PlayClient::deleteEdit(const std::string& packageName, const std::string& editId, const std::string& token,
                            std::stop_token stop) const {
  try {
    send("DELETE", PlayPath().text("/applications/").value(packageName).text("/edits/").value(editId).build(), token,
         std::nullopt, stop);
    if (counter_) counter_->recordPlay(1);
  } catch (const std::exception& error) {
    log_->error("edits delete failed for {}/{}: {}", packageName, editId, withoutToken(error.what(), token));
  }
}

std::string PlayClient::openEdit(const std::string& packageName, const std::string& token, std::stop_token stop) const {
  const std::string answer =
      call("POST", PlayPath().text("/applications/").value(packageName).text("/edits").build(), token, "{}", stop);
  auto id = GoogleText::text(GoogleText::objectOrEmpty(answer), "id");
  if (!id || id->empty()) throw PlayHTTPError(502, "edits.insert returned no edit id");
  return *id;
}

}  // namespace tw
