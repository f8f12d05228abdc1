#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// One prepared request: an absolute URL, the method, the headers in order and the body.
struct HTTPRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Gives up when no byte moves for this long (connecting included).
  std::chrono::milliseconds timeout{60'000};
  bool followRedirects = false;

  bool operator==(const HTTPRequest&) const = default;
};

struct HTTPResponse {
  std::int64_t status = 0;
  std::string body;
  // Header names as the server sent them, in order; later duplicates kept.
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;

  bool operator==(const HTTPResponse&) const = default;
};

// Why an exchange produced no HTTP response at all.
class HTTPTransportError : public std::exception {
 public:
  enum class Code {
    cancelled,               // the caller's stop token fired
    timedOut,
    cannotFindHost,
    cannotConnectToHost,     // refused or unreachable: nothing was sent
    secureConnectionFailed,  // TLS handshake or certificate check failed: nothing was sent
    networkConnectionLost,
    badServerResponse,       // an answer that is not HTTP
    badURL,                  // refused before sending: not an URL, or a header with CR/LF/NUL
    unsupportedURL,          // refused before sending: a scheme or host this transport does not serve
    other,
  };

  HTTPTransportError(Code code, std::string message);

  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // True when the request surely never reached the server, so even a request that creates
  // something may be sent again.
  bool requestSurelyNotSent() const;

 private:
  Code code_;
  std::string message_;
};

std::string toString(HTTPTransportError::Code code);

// Sends one request and returns the status and body of whatever HTTP answer comes back (every
// status, 4xx and 5xx included); fails with HTTPTransportError when no HTTP answer arrives.
// Implementations accept concurrent calls from any number of threads.
class HTTPTransport {
 public:
  virtual ~HTTPTransport() = default;
  virtual HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) = 0;
};

// A header value or name that would split the request: CR, LF or NUL anywhere.
bool isSafeHeaderText(std::string_view text);

// The transport over libcurl: one blocking easy handle per call, on the caller's thread.
// Only https is spoken; plain http only when `allowLoopbackHTTP` is set and the host is a
// loopback address (test servers).
class CurlHTTPTransport : public HTTPTransport {
 public:
  struct Options {
    bool allowLoopbackHTTP = false;
    // PEM certificates trusted in place of the system store (a test's own authority).
    std::optional<std::string> trustedCertificatesPEM;
    std::string userAgent = "Tidewell";
  };

  CurlHTTPTransport();
  explicit CurlHTTPTransport(Options options);

  HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) override;

  const Options& options() const { return options_; }

 private:
  Options options_;
};

// Pieces of an URL as libcurl reads them; empty when the text is not an absolute URL.
struct URLParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, without brackets for IPv6
  std::optional<std::string> port;
  std::string path;

  static std::optional<URLParts> parse(std::string_view url);
};

// Percent-encodes every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~), plus the extra
// characters kept as they are.
std::string percentEncoded(std::string_view text, std::string_view keep = {});

}  // namespace tw
