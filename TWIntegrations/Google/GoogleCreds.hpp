#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWIntegrations/Google/GoogleEndpoints.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

// A Google bearer token; never stored on disk.
struct GoogleAccessToken {
  std::string token;
  Instant expiry{};
  // The space-separated scopes the token endpoint reported, when it did.
  std::optional<std::string> grantedScope;

  bool operator==(const GoogleAccessToken&) const = default;
};

// The OAuth scope URLs the application asks for.
struct GoogleScopes {
  GoogleScopes() = delete;

  static constexpr std::string_view prefix = "https://www.googleapis.com/auth/";

  // cloud-platform, analytics.manage.users, analytics.readonly, admob.readonly
  static const std::vector<std::string>& adcLogin();
  static const std::vector<std::string>& analytics();
  static const std::vector<std::string>& cloudPlatform();
  // androidpublisher, playdeveloperreporting, devstorage.read_only
  static const std::vector<std::string>& play();
};

// A credential failure; what() is the message (tokens and keys never appear in it).
class GoogleCredsError : public std::exception {
 public:
  enum class Kind { userAdc, saConfig };

  static GoogleCredsError userAdc(std::string message) { return {Kind::userAdc, std::move(message)}; }
  static GoogleCredsError saConfig(std::string message) { return {Kind::saConfig, std::move(message)}; }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  bool operator==(const GoogleCredsError& other) const { return kind_ == other.kind_ && message_ == other.message_; }

 private:
  GoogleCredsError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

std::string toString(GoogleCredsError::Kind kind);

// Turns a service-account key file or the user's application default credentials into bearer
// tokens. Tokens are kept in memory per source while the credential file is unchanged and the
// token has more than 60 s left; concurrent askers of one source share one exchange. The mutex
// guards the maps only and is never held across an exchange or a file read.
class GoogleCreds {
 public:
  using Clock = std::function<Instant()>;

  static constexpr std::chrono::seconds requestTimeout{20};
  static constexpr std::chrono::seconds expiryMargin{60};
  static constexpr std::int64_t defaultLifetimeSeconds = 3600;
  static constexpr std::string_view userCacheKey = "user-adc";

  GoogleCreds(std::shared_ptr<HTTPTransport> transport, std::map<std::string, std::string> environment,
              std::filesystem::path home, Clock now, GoogleEndpoints endpoints = {});

  // The process environment as a map.
  static std::map<std::string, std::string> processEnvironment();

  // A token for the key file and scopes. Throws GoogleCredsError (saConfig); every other failure
  // arrives as saConfig carrying its description.
  GoogleAccessToken token(const std::string& keyPath, const std::vector<std::string>& scopes);
  GoogleAccessToken analyticsToken(const std::string& keyPath);
  GoogleAccessToken cloudPlatformToken(const std::string& keyPath);
  GoogleAccessToken playToken(const std::string& keyPath);

  // A token from the user's application default credentials. Throws GoogleCredsError (userAdc)
  // or the transport's error.
  GoogleAccessToken userToken();

  // Forgets every cached token and running exchange; exchanges already running still answer
  // their callers but no longer fill the cache.
  void invalidate();

  // GOOGLE_APPLICATION_CREDENTIALS, else CLOUDSDK_CONFIG/application_default_credentials.json,
  // else ~/.config/gcloud/application_default_credentials.json.
  std::filesystem::path adcFileURL() const;

  // The sign-in commands shown when the user's credentials are missing or lack a scope.
  static std::string plainLoginCommand();
  static std::string clientFileLoginCommand(const std::string& clientFilePath);
  // The client-file form when the path names an existing file (after tilde expansion against
  // `home`, the process's home folder when not given), else the plain form.
  static std::string adcLoginCommand(const std::optional<std::string>& clientFilePath,
                                     const std::optional<std::filesystem::path>& home = std::nullopt);

  const GoogleEndpoints& endpoints() const { return endpoints_; }
  std::uint64_t cacheGeneration() const;

  // The identity of a credential file's content as far as the cache cares.
  struct FileStamp {
    std::optional<std::int64_t> mtimeNanoseconds;
    std::optional<std::int64_t> size;

    static FileStamp of(const std::filesystem::path& path);
    bool operator==(const FileStamp&) const = default;
  };

 private:
  using Exchange = std::function<GoogleAccessToken()>;

  std::optional<GoogleAccessToken> cachedToken(const std::string& key, const std::filesystem::path& path);
  // Steps shared by both sources: cache, join or start the exchange, store its result.
  GoogleAccessToken obtain(const std::string& key, const std::filesystem::path& path, const Exchange& exchange);
  GoogleAccessToken mintServiceAccountToken(const std::string& path, const std::vector<std::string>& scopes);
  GoogleAccessToken refreshUserToken();
  bool isAcceptableTokenURI(const std::string& uri) const;

  std::shared_ptr<HTTPTransport> transport_;
  std::map<std::string, std::string> environment_;
  std::filesystem::path home_;
  Clock now_;
  GoogleEndpoints endpoints_;

  mutable std::mutex mutex_;
  std::map<std::string, GoogleAccessToken> cache_;
  std::map<std::string, FileStamp> cacheStamps_;
  std::uint64_t cacheGeneration_ = 0;
  std::map<std::string, std::shared_future<GoogleAccessToken>> mintsInFlight_;
};

}  // namespace tw
