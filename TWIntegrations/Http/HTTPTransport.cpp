#include "TWIntegrations/Http/HTTPTransport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace tw {

namespace {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void ensureCurlGlobal() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlURLDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

bool isLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool isHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    // RFC 9110 token characters.
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

struct Exchange {
  HTTPResponse response;
  std::stop_token stop;
};

size_t onBody(char* data, size_t size, size_t count, void* context) {
  auto* exchange = static_cast<Exchange*>(context);
  exchange->response.body.append(data, size * count);
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* context) {
  auto* exchange = static_cast<Exchange*>(context);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    exchange->response.headers.clear();  // a new response (after a redirect or a 100)
    return size * count;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  exchange->response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return size * count;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* exchange = static_cast<Exchange*>(context);
  return exchange->stop.stop_requested() ? 1 : 0;
}

HTTPTransportError::Code codeFor(CURLcode code) {
  using C = HTTPTransportError::Code;
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK: return C::cancelled;
    case CURLE_OPERATION_TIMEDOUT: return C::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return C::cannotFindHost;
    case CURLE_COULDNT_CONNECT: return C::cannotConnectToHost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED: return C::secureConnectionFailed;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return C::networkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return C::badServerResponse;
    case CURLE_URL_MALFORMAT: return C::badURL;
    case CURLE_UNSUPPORTED_PROTOCOL: return C::unsupportedURL;
    default: return C::other;
  }
}

template <class T>
void setOption(CURL* easy, CURLoption option, T value) {
  if (curl_easy_setopt(easy, option, value) != CURLE_OK) {
    throw HTTPTransportError(HTTPTransportError::Code::other, "libcurl refused an option");
  }
}

}  // namespace

std::optional<std::string> HTTPResponse::header(std::string_view name) const {
  const std::string wanted = asciiLower(name);
  for (const auto& [key, value] : headers)
    if (asciiLower(key) == wanted) return value;
  return std::nullopt;
}

HTTPTransportError::HTTPTransportError(Code code, std::string message)
    : code_(code), message_(std::move(message)) {}

bool HTTPTransportError::requestSurelyNotSent() const {
  switch (code_) {
    case Code::cannotFindHost:
    case Code::cannotConnectToHost:
    case Code::secureConnectionFailed:
    case Code::badURL:
    case Code::unsupportedURL: return true;
    default: return false;
  }
}

std::string toString(HTTPTransportError::Code code) {
  using C = HTTPTransportError::Code;
  switch (code) {
    case C::cancelled: return "cancelled";
    case C::timedOut: return "timedOut";
    case C::cannotFindHost: return "cannotFindHost";
    case C::cannotConnectToHost: return "cannotConnectToHost";
    case C::secureConnectionFailed: return "secureConnectionFailed";
    case C::networkConnectionLost: return "networkConnectionLost";
    case C::badServerResponse: return "badServerResponse";
    case C::badURL: return "badURL";
    case C::unsupportedURL: return "unsupportedURL";
    case C::other: return "other";
  }
  return "other";
}

bool isSafeHeaderText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<URLParts> URLParts::parse(std::string_view url) {
  ensureCurlGlobal();
  if (!isSafeHeaderText(url)) return std::nullopt;
  std::unique_ptr<CURLU, CurlURLDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  auto scheme = urlPart(handle.get(), CURLUPART_SCHEME);
  auto host = urlPart(handle.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  URLParts parts;
  parts.scheme = asciiLower(*scheme);
  parts.host = asciiLower(*host);
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']') {
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  }
  parts.port = urlPart(handle.get(), CURLUPART_PORT);
  parts.path = urlPart(handle.get(), CURLUPART_PATH).value_or("/");
  return parts;
}

std::string percentEncoded(std::string_view text, std::string_view keep) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved || (c != 0 && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
  return out;
}

CurlHTTPTransport::CurlHTTPTransport() : CurlHTTPTransport(Options{}) {}

CurlHTTPTransport::CurlHTTPTransport(Options options) : options_(std::move(options)) { ensureCurlGlobal(); }

HTTPResponse CurlHTTPTransport::send(const HTTPRequest& request, std::stop_token stop) {
  using C = HTTPTransportError::Code;
  if (stop.stop_requested()) throw HTTPTransportError(C::cancelled, "cancelled");

  const auto parts = URLParts::parse(request.url);
  if (!parts) throw HTTPTransportError(C::badURL, "bad URL");
  const bool loopbackHTTP = options_.allowLoopbackHTTP && parts->scheme == "http" && isLoopbackHost(parts->host);
  if (parts->scheme != "https" && !loopbackHTTP) {
    throw HTTPTransportError(C::unsupportedURL, "only https URLs are allowed");
  }
  const char* protocols = options_.allowLoopbackHTTP ? "http,https" : "https";

  std::unique_ptr<curl_slist, CurlListDeleter> headerList;
  auto appendHeader = [&headerList](const std::string& line) {
    curl_slist* next = curl_slist_append(headerList.get(), line.c_str());
    if (next == nullptr) throw HTTPTransportError(C::other, "out of memory");
    (void)headerList.release();
    headerList.reset(next);
  };
  for (const auto& [name, value] : request.headers) {
    if (!isHeaderName(name) || !isSafeHeaderText(value)) {
      throw HTTPTransportError(C::badURL, "header " + (isSafeHeaderText(name) ? name : std::string("?")) +
                                              " holds a character that is not allowed");
    }
    appendHeader(value.empty() ? name + ";" : name + ": " + value);
  }
  appendHeader("Expect:");  // no 100-continue round trip for bodies

  std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
  if (!easy) throw HTTPTransportError(C::other, "libcurl could not start a transfer");
  CURL* h = easy.get();
  Exchange exchange;
  exchange.stop = stop;
  char errorBuffer[CURL_ERROR_SIZE] = {0};

  setOption(h, CURLOPT_URL, request.url.c_str());
  setOption(h, CURLOPT_PROTOCOLS_STR, protocols);
  setOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  setOption(h, CURLOPT_NOSIGNAL, 1L);
  setOption(h, CURLOPT_ERRORBUFFER, errorBuffer);
  setOption(h, CURLOPT_USERAGENT, options_.userAgent.c_str());
  setOption(h, CURLOPT_ACCEPT_ENCODING, "");
  setOption(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  setOption(h, CURLOPT_MAXREDIRS, 10L);
  setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
  setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
  setOption(h, CURLOPT_HTTPHEADER, headerList.get());
  setOption(h, CURLOPT_WRITEFUNCTION, &onBody);
  setOption(h, CURLOPT_WRITEDATA, &exchange);
  setOption(h, CURLOPT_HEADERFUNCTION, &onHeader);
  setOption(h, CURLOPT_HEADERDATA, &exchange);
  setOption(h, CURLOPT_NOPROGRESS, 0L);
  setOption(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  setOption(h, CURLOPT_XFERINFODATA, &exchange);

  const long timeoutMs = std::max<long>(1, static_cast<long>(request.timeout.count()));
  setOption(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // Idle time-out: fewer than one byte a second for the whole interval ends the transfer.
  setOption(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  setOption(h, CURLOPT_LOW_SPEED_TIME, std::max<long>(1, static_cast<long>(std::ceil(timeoutMs / 1000.0))));

  curl_blob trusted{};
  if (options_.trustedCertificatesPEM) {
    trusted.data = const_cast<char*>(options_.trustedCertificatesPEM->data());
    trusted.len = options_.trustedCertificatesPEM->size();
    trusted.flags = CURL_BLOB_COPY;
    setOption(h, CURLOPT_CAINFO_BLOB, &trusted);
  }

  const std::string method = request.method.empty() ? std::string("GET") : request.method;
  if (!isHeaderName(method)) throw HTTPTransportError(C::badURL, "bad HTTP method");
  if (method == "GET") {
    setOption(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    setOption(h, CURLOPT_NOBODY, 1L);
  } else {
    if (method == "POST") {
      setOption(h, CURLOPT_POST, 1L);
    } else {
      setOption(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (!request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
      setOption(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      setOption(h, CURLOPT_POSTFIELDS, request.body.data());
    }
  }

  const CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) {
    C code = codeFor(result);
    if (result == CURLE_ABORTED_BY_CALLBACK && !stop.stop_requested()) code = C::other;
    std::string message = curl_easy_strerror(result);
    if (errorBuffer[0] != '\0') message += std::string(": ") + errorBuffer;
    throw HTTPTransportError(code, message);
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status <= 0) throw HTTPTransportError(C::badServerResponse, "the server's answer is not HTTP");
  exchange.response.status = status;
  return std::move(exchange.response);
}

}  // namespace tw
