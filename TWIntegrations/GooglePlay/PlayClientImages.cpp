#include <curl/curl.h>

#include <cctype>
#include <cmath>
#include <memory>

#include "TWIntegrations/Google/GoogleAPIError.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {

namespace {

constexpr std::size_t imageErrorDetailCharacters = 400;

struct URLHandle {
  CURLU* handle = curl_url();
  ~URLHandle() { curl_url_cleanup(handle); }
  URLHandle() = default;
  URLHandle(const URLHandle&) = delete;
  URLHandle& operator=(const URLHandle&) = delete;

  std::optional<std::string> get(CURLUPart part) const {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  }
};

// "https://" followed by an authority: libcurl would read "https:///x" as the host "x".
bool namesHTTPSHost(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  const char first = url[scheme.size()];
  return first != '/' && first != '?' && first != '#' && first != '\\';
}

PlayImageRef imageRef(const JSONValue& image) {
  return PlayImageRef{GoogleText::text(image, "id").value_or(""), GoogleText::text(image, "url").value_or(""),
                      GoogleText::text(image, "sha256")};
}

}  // namespace

PlayImageListing PlayClient::listListingImages(const std::string& packageName, const std::vector<std::string>& languages,
                                               const std::vector<std::string>& imageTypes, std::stop_token stop) {
  const std::string token = writeToken(stop);
  const std::string editId = openEdit(packageName, token, stop);
  PlayImageListing result;
  try {
    const std::string editPath =
        PlayPath().text("/applications/").value(packageName).text("/edits/").value(editId).build();
    for (const auto& language : languages) {
      std::map<std::string, std::vector<PlayImageRef>> byType;
      for (const auto& imageType : imageTypes) {
        std::vector<PlayImageRef> images;
        try {
          const std::string path =
              editPath + PlayPath().text("/listings/").value(language).text("/").value(imageType).build();
          const JSONValue answer = GoogleText::objectOrEmpty(call("GET", path, token, std::nullopt, stop));
          if (auto objects = GoogleText::arrayOfObjects(answer, "images")) {
            for (const auto& image : *objects) images.push_back(imageRef(image));
          }
        } catch (const PlayHTTPError& error) {
          if (error.status() != 404) {
            const std::string detail = GoogleAPIError::parse(error.body())
                                           .value_or(GoogleText::characterPrefix(error.body(), imageErrorDetailCharacters));
            throw PlayWriteError("images.list failed (" + language + "/" + imageType +
                                 "): " + GoogleText::decimal(error.status()) + ": " + detail);
          }
        }
        byType[imageType] = std::move(images);
      }
      result[language] = std::move(byType);
    }
  } catch (...) {
    deleteEdit(packageName, editId, token, stop);
    throw;
  }
  deleteEdit(packageName, editId, token, stop);
  return result;
}

std::string PlayClient::fullSizeImageURL(const std::string& url) const {
  URLHandle parsed;
  if (parsed.handle == nullptr || curl_url_set(parsed.handle, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  const std::string host = GoogleText::lowercased(parsed.get(CURLUPART_HOST).value_or(""));
  const std::string imageHost = GoogleText::lowercased(endpoints_.userContentHost);
  const bool isImageHost = !imageHost.empty() && (host == imageHost || (host.size() > imageHost.size() &&
                                                                        host.ends_with("." + imageHost)));
  if (!isImageHost) return url;
  std::string path = parsed.get(CURLUPART_PATH).value_or("/");
  path = path.substr(0, path.find('=')) + "=s0";
  if (curl_url_set(parsed.handle, CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) return url;
  return parsed.get(CURLUPART_URL).value_or(url);
}

std::string PlayClient::downloadImage(const std::string& url, double timeoutSeconds, std::stop_token stop) {
  // The address comes from Play's answer: fetch only https from a named host, never a local file
  // or a host-less address.
  const auto parts = URLParts::parse(url);
  if (!namesHTTPSHost(url) || !parts || parts->scheme != "https" || parts->host.empty()) throw PlayHTTPError(0, "bad image URL " + url);

  HTTPRequest request;
  request.url = fullSizeImageURL(url);
  request.method = "GET";
  request.timeout = std::isfinite(timeoutSeconds) && timeoutSeconds > 0
                        ? std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(std::min(timeoutSeconds, 86400.0) * 1000)))
                        : std::chrono::milliseconds(requestTimeout);
  HTTPResponse response = transport_->send(request, stop);
  if (response.status < 200 || response.status > 299) {
    throw PlayHTTPError(response.status, PlayHTTPError::bodyText(response.body));
  }
  return std::move(response.body);
}

}  // namespace tw
