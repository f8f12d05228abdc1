#include "TWIntegrations/Google/GoogleCreds.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"
#include "TWIntegrations/Google/RS256Signer.hpp"
#include "TWIntegrations/Http/FormEncoding.hpp"

namespace tw {

namespace {

std::vector<std::string> scopeList(std::initializer_list<std::string_view> names) {
  std::vector<std::string> out;
  for (std::string_view name : names) out.push_back(std::string(GoogleScopes::prefix) + std::string(name));
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string localizedText(const std::string& english) { return localized(english.c_str()); }

// The whole file, or a std::runtime_error naming the path and the system's reason.
std::string readFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("could not read " + path.string() + ": " + std::strerror(errno));
  std::string out;
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      OPENSSL_cleanse(buffer, sizeof buffer);
      OPENSSL_cleanse(out.data(), out.size());
      ::close(fd);
      throw std::runtime_error("could not read " + path.string() + ": " + std::strerror(error));
    }
    out.append(buffer, static_cast<std::size_t>(count));
  }
  OPENSSL_cleanse(buffer, sizeof buffer);
  ::close(fd);
  return out;
}

// Wipes a copy of key material when it goes out of scope.
struct Wiped {
  std::string bytes;
  ~Wiped() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

constexpr std::int64_t kMaxLifetimeSeconds = 100LL * 365 * 24 * 3600;

// Step 10 of an exchange: the token of a 200 answer, its lifetime counted from now.
template <class MakeError>
GoogleAccessToken tokenFromAnswer(const std::string& body, Instant now, MakeError makeError) {
  const JSONValue answer = GoogleText::objectOrEmpty(body);
  auto accessToken = GoogleText::text(answer, "access_token");
  if (!accessToken) throw makeError(localized("token response missing access_token"));
  std::int64_t lifetime = GoogleCreds::defaultLifetimeSeconds;
  if (const JSONValue* expiresIn = answer["expires_in"]) {
    if (auto seconds = expiresIn->intValue()) lifetime = std::clamp(*seconds, -kMaxLifetimeSeconds, kMaxLifetimeSeconds);
  }
  GoogleAccessToken token;
  token.token = std::move(*accessToken);
  token.expiry = now + std::chrono::seconds(lifetime);
  token.grantedScope = GoogleText::text(answer, "scope");
  return token;
}

bool isLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool isBareShellWord(std::string_view path) {
  if (path.empty()) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(path.data());
  const auto length = static_cast<int32_t>(path.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
    if (c < 0x80 && std::string_view("/._-+,:@%=~").find(static_cast<char>(c)) != std::string_view::npos) continue;
    switch (u_charType(c)) {
      case U_UPPERCASE_LETTER:
      case U_LOWERCASE_LETTER:
      case U_TITLECASE_LETTER:
      case U_MODIFIER_LETTER:
      case U_OTHER_LETTER:
      case U_NON_SPACING_MARK:
      case U_ENCLOSING_MARK:
      case U_COMBINING_SPACING_MARK:
      case U_DECIMAL_DIGIT_NUMBER:
      case U_LETTER_NUMBER:
      case U_OTHER_NUMBER:
        continue;
      default:
        return false;
    }
  }
  return true;
}

std::string shellQuoted(std::string_view path) {
  if (isBareShellWord(path)) return std::string(path);
  std::string out = "'";
  for (char c : path) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

}  // namespace

std::string toString(GoogleCredsError::Kind kind) {
  return kind == GoogleCredsError::Kind::userAdc ? "userAdc" : "saConfig";
}

const std::vector<std::string>& GoogleScopes::adcLogin() {
  static const auto list = scopeList({"cloud-platform", "analytics.manage.users", "analytics.readonly", "admob.readonly"});
  return list;
}
const std::vector<std::string>& GoogleScopes::analytics() {
  static const auto list = scopeList({"analytics.readonly"});
  return list;
}
const std::vector<std::string>& GoogleScopes::cloudPlatform() {
  static const auto list = scopeList({"cloud-platform"});
  return list;
}
const std::vector<std::string>& GoogleScopes::play() {
  static const auto list = scopeList({"androidpublisher", "playdeveloperreporting", "devstorage.read_only"});
  return list;
}

GoogleCreds::FileStamp GoogleCreds::FileStamp::of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  FileStamp stamp;
  stamp.mtimeNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.size = static_cast<std::int64_t>(info.st_size);
  return stamp;
}

GoogleCreds::GoogleCreds(std::shared_ptr<HTTPTransport> transport, std::map<std::string, std::string> environment,
                         std::filesystem::path home, Clock now, GoogleEndpoints endpoints)
    : transport_(std::move(transport)),
      environment_(std::move(environment)),
      home_(std::move(home)),
      now_(std::move(now)),
      endpoints_(std::move(endpoints)) {}

std::map<std::string, std::string> GoogleCreds::processEnvironment() {
  return currentEnvironment();
}

std::uint64_t GoogleCreds::cacheGeneration() const {
  std::lock_guard lock(mutex_);
  return cacheGeneration_;
}

std::optional<GoogleAccessToken> GoogleCreds::cachedToken(const std::string& key, const std::filesystem::path& path) {
  const Instant now = now_();
  GoogleAccessToken entry;
  FileStamp recorded;
  {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(key);
    if (it == cache_.end()) return std::nullopt;
    if (now >= it->second.expiry - expiryMargin) return std::nullopt;  // kept until overwritten
    entry = it->second;
    if (auto stamp = cacheStamps_.find(key); stamp != cacheStamps_.end()) recorded = stamp->second;
  }
  if (FileStamp::of(path) == recorded) return entry;
  std::lock_guard lock(mutex_);
  if (auto it = cache_.find(key); it != cache_.end() && it->second == entry) {
    cache_.erase(it);
    cacheStamps_.erase(key);
  }
  return std::nullopt;
}

GoogleAccessToken GoogleCreds::obtain(const std::string& key, const std::filesystem::path& path,
                                      const Exchange& exchange) {
  if (auto token = cachedToken(key, path)) return *token;
  // Taken before the exchange, so a file replaced meanwhile is noticed on the next call.
  const FileStamp stamp = FileStamp::of(path);

  std::promise<GoogleAccessToken> promise;
  std::shared_future<GoogleAccessToken> running;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // An exchange that finished since the cache was read has stored its token: use it rather
    // than starting a second exchange.
    if (auto cached = cache_.find(key); cached != cache_.end() && now_() < cached->second.expiry - expiryMargin) {
      if (auto recorded = cacheStamps_.find(key); recorded != cacheStamps_.end() && recorded->second == stamp) {
        return cached->second;
      }
    }
    if (auto it = mintsInFlight_.find(key); it != mintsInFlight_.end()) {
      running = it->second;
    } else {
      generation = cacheGeneration_;
      running = promise.get_future().share();
      mintsInFlight_.emplace(key, running);
      running = {};
    }
  }
  if (running.valid()) return running.get();

  try {
    GoogleAccessToken token = exchange();
    {
      std::lock_guard lock(mutex_);
      if (generation == cacheGeneration_) {
        cache_.insert_or_assign(key, token);
        cacheStamps_.insert_or_assign(key, stamp);
        mintsInFlight_.erase(key);
      }
    }
    promise.set_value(token);
    return token;
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      if (generation == cacheGeneration_) mintsInFlight_.erase(key);
    }
    promise.set_exception(std::current_exception());
    throw;
  }
}

GoogleAccessToken GoogleCreds::token(const std::string& keyPath, const std::vector<std::string>& scopes) {
  const std::string expanded = GoogleText::expandTilde(keyPath, home_);
  std::error_code ignored;
  if (!std::filesystem::exists(expanded, ignored)) throw GoogleCredsError::saConfig("SA JSON not found: " + expanded);
  const std::string key = expanded + "|" + joined(scopes, " ");
  return obtain(key, expanded, [this, &expanded, &scopes] {
    try {
      return mintServiceAccountToken(expanded, scopes);
    } catch (const GoogleCredsError&) {
      throw;
    } catch (const RS256Signer::SigningError& error) {
      throw GoogleCredsError::saConfig(error.reason());
    } catch (const std::exception& error) {
      throw GoogleCredsError::saConfig(error.what());
    }
  });
}

GoogleAccessToken GoogleCreds::analyticsToken(const std::string& keyPath) { return token(keyPath, GoogleScopes::analytics()); }
GoogleAccessToken GoogleCreds::cloudPlatformToken(const std::string& keyPath) {
  return token(keyPath, GoogleScopes::cloudPlatform());
}
GoogleAccessToken GoogleCreds::playToken(const std::string& keyPath) { return token(keyPath, GoogleScopes::play()); }

bool GoogleCreds::isAcceptableTokenURI(const std::string& uri) const {
  const auto parts = URLParts::parse(uri);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  return endpoints_.allowLoopbackHTTP && parts->scheme == "http" && isLoopbackHost(parts->host);
}

GoogleAccessToken GoogleCreds::mintServiceAccountToken(const std::string& path, const std::vector<std::string>& scopes) {
  std::optional<std::string> email;
  std::optional<std::string> tokenURI;
  std::optional<std::string> keyID;
  Wiped privateKey;
  {
    Wiped file{readFile(path)};
    auto parsed = GoogleText::parseJSON(file.bytes);
    std::optional<std::string> key;
    if (parsed) {
      email = GoogleText::text(*parsed, "client_email");
      key = GoogleText::text(*parsed, "private_key");
      tokenURI = GoogleText::text(*parsed, "token_uri");
      keyID = GoogleText::text(*parsed, "private_key_id");
    }
    if (!email || !key || !tokenURI) {
      throw GoogleCredsError::saConfig(localizedText("SA JSON missing client_email/private_key/token_uri: " + path));
    }
    privateKey.bytes = std::move(*key);
  }

  const std::int64_t iat = std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count();
  JSONValue header = JSONValue::object({{"alg", "RS256"}, {"typ", "JWT"}});
  if (keyID) header.set("kid", *keyID);
  const JSONValue claims = JSONValue::object({{"iss", *email},
                                              {"sub", *email},
                                              {"scope", joined(scopes, " ")},
                                              {"aud", *tokenURI},
                                              {"iat", static_cast<long long>(iat)},
                                              {"exp", static_cast<long long>(iat + 3600)}});
  const std::string signingInput = GoogleText::base64URL(header.encoded()) + "." + GoogleText::base64URL(claims.encoded());

  // The key: the PKCS#8 PEM armour and every white space removed, the rest base64.
  Wiped base64;
  {
    Wiped stripped{privateKey.bytes};
    for (std::string_view marker : {std::string_view("-----BEGIN PRIVATE KEY-----"), std::string_view("-----END PRIVATE KEY-----")}) {
      for (auto at = stripped.bytes.find(marker); at != std::string::npos; at = stripped.bytes.find(marker)) {
        stripped.bytes.erase(at, marker.size());
      }
    }
    base64.bytes.reserve(stripped.bytes.size());
    for (char c : stripped.bytes)
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') base64.bytes += c;
  }
  Wiped der;
  if (auto decoded = GoogleText::decodeBase64(base64.bytes)) {
    der.bytes = std::move(*decoded);
  } else {
    throw RS256Signer::SigningError("private_key PEM base64 decode failed");
  }
  Wiped pkcs1{RS256Signer::pkcs1FromPKCS8(der.bytes)};
  const std::string signature = RS256Signer::sign(signingInput, pkcs1.bytes);
  const std::string assertion = signingInput + "." + GoogleText::base64URL(signature);

  // The signed assertion goes only to an https endpoint (loopback http in tests).
  if (!isAcceptableTokenURI(*tokenURI)) {
    throw GoogleCredsError::saConfig(localizedText("bad token_uri in SA JSON: " + *tokenURI));
  }
  HTTPRequest request;
  request.method = "POST";
  request.url = *tokenURI;
  request.timeout = requestTimeout;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = FormEncoding::encode({{"grant_type", "urn:ietf:params:oauth:grant-type:jwt-bearer"}, {"assertion", assertion}});
  const HTTPResponse response = transport_->send(request);
  const Instant arrived = now_();
  if (response.status == 200) {
    return tokenFromAnswer(response.body, arrived, [](std::string message) { return GoogleCredsError::saConfig(message); });
  }
  const std::string body = Regex::isValidUTF8(response.body)
                               ? SecretsRedactor::redact(GoogleText::characterPrefix(response.body, 300))
                               : std::string("<non-utf8>");
  throw GoogleCredsError::saConfig(localizedText("token endpoint HTTP " + std::to_string(response.status) + ": " + body));
}

std::filesystem::path GoogleCreds::adcFileURL() const {
  if (auto it = environment_.find("GOOGLE_APPLICATION_CREDENTIALS"); it != environment_.end() && !it->second.empty()) {
    return GoogleText::expandTilde(it->second, home_);
  }
  if (auto it = environment_.find("CLOUDSDK_CONFIG"); it != environment_.end() && !it->second.empty()) {
    return std::filesystem::path(GoogleText::expandTilde(it->second, home_)) / "application_default_credentials.json";
  }
  return home_ / ".config" / "gcloud" / "application_default_credentials.json";
}

GoogleAccessToken GoogleCreds::userToken() {
  return obtain(std::string(userCacheKey), adcFileURL(), [this] { return refreshUserToken(); });
}

GoogleAccessToken GoogleCreds::refreshUserToken() {
  const std::filesystem::path path = adcFileURL();
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) {
    throw GoogleCredsError::userAdc("application_default_credentials.json not found at " + path.string());
  }
  std::optional<JSONValue> parsed;
  try {
    Wiped file{readFile(path)};
    parsed = GoogleText::parseJSON(file.bytes);
  } catch (const std::exception&) {
    parsed.reset();
  }
  if (!parsed || !parsed->objectValue()) {
    throw GoogleCredsError::userAdc(localizedText("could not parse ADC JSON at " + path.string()));
  }
  const auto type = GoogleText::text(*parsed, "type");
  const auto clientID = GoogleText::text(*parsed, "client_id");
  const auto secret = GoogleText::text(*parsed, "client_secret");
  const auto refresh = GoogleText::text(*parsed, "refresh_token");
  if (type != "authorized_user" || !clientID || !secret || !refresh) {
    throw GoogleCredsError::userAdc(
        localizedText("ADC is not a complete authorized_user credential (type=" + type.value_or("<missing>") + ")"));
  }
  HTTPRequest request;
  request.method = "POST";
  request.url = endpoints_.oauthToken;
  request.timeout = requestTimeout;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = FormEncoding::encode(
      {{"grant_type", "refresh_token"}, {"client_id", *clientID}, {"client_secret", *secret}, {"refresh_token", *refresh}});
  const HTTPResponse response = transport_->send(request);
  OPENSSL_cleanse(request.body.data(), request.body.size());
  const Instant arrived = now_();
  if (response.status == 200) {
    return tokenFromAnswer(response.body, arrived, [](std::string message) { return GoogleCredsError::userAdc(message); });
  }
  const JSONValue answer = GoogleText::objectOrEmpty(response.body);
  const std::string error = GoogleText::text(answer, "error").value_or("http_" + std::to_string(response.status));
  const std::string description = GoogleText::text(answer, "error_description").value_or("");
  throw GoogleCredsError::userAdc(error + ": " + description);
}

void GoogleCreds::invalidate() {
  std::lock_guard lock(mutex_);
  ++cacheGeneration_;
  cache_.clear();
  cacheStamps_.clear();
  mintsInFlight_.clear();
}

std::string GoogleCreds::plainLoginCommand() {
  return "gcloud auth application-default login --scopes=" + joined(GoogleScopes::adcLogin(), ",");
}

std::string GoogleCreds::clientFileLoginCommand(const std::string& clientFilePath) {
  return "gcloud auth application-default login --client-id-file=" + shellQuoted(clientFilePath) +
         " --scopes=" + joined(GoogleScopes::adcLogin(), ",");
}

std::string GoogleCreds::adcLoginCommand(const std::optional<std::string>& clientFilePath,
                                         const std::optional<std::filesystem::path>& home) {
  if (clientFilePath && !clientFilePath->empty()) {
    const std::string expanded = GoogleText::expandTilde(*clientFilePath, home.value_or(GoogleText::processHome()));
    std::error_code ignored;
    if (std::filesystem::exists(expanded, ignored)) return clientFileLoginCommand(*clientFilePath);
  }
  return plainLoginCommand();
}

}  // namespace tw
