#include "TWDomain/Updates/UpdateFeedDownload.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <fstream>

#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

struct TransferState {
  std::ofstream out;
  std::uint64_t received = 0;
  std::uint64_t limit = 0;
  bool oversized = false;
  std::map<std::string, std::string> headers;
  const FileDownloadTransport::Progress* progress = nullptr;
  std::stop_token stop;
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const std::size_t bytes = size * count;
  state->received += bytes;
  if (state->limit != 0 && state->received > state->limit) {
    state->oversized = true;
    return 0;  // aborts the transfer
  }
  state->out.write(data, static_cast<std::streamsize>(bytes));
  return state->out ? bytes : 0;
}

std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const std::string line(data, size * count);
  const std::size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    state->headers[name] = value;
  }
  return size * count;
}

int transferProgress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
  auto* state = static_cast<TransferState*>(user);
  if (state->stop.stop_requested()) return 1;
  if (state->progress && *state->progress) (*state->progress)(received, expected > 0 ? expected : -1);
  return 0;
}

void removeDownload(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

std::optional<std::int64_t> decimalInteger(const std::string& text) {
  std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (start == text.size() || text.find_first_not_of("0123456789", start) != std::string::npos) return std::nullopt;
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> headerValue(const FileDownloadTransport::Reply& reply, const char* name) {
  auto found = reply.headers.find(name);
  return found == reply.headers.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace

FileDownloadTransport::Reply FileDownloadTransport::download(const std::string& url, const fs::path& folder,
                                                             const Options& options, const Progress& progress,
                                                             std::stop_token stop) {
  if (!url.starts_with("https://"))
    throw UpdateFeedFailure(UpdateFeedFailure::Kind::unreachable, "updates are downloaded over https only");
  if (folder.empty()) throw UpdateFeedFailure(UpdateFeedFailure::Kind::unreachable, "no folder to download into");
  std::error_code folderError;
  fs::create_directories(folder, folderError);
  if (folderError)
    throw UpdateFeedFailure(UpdateFeedFailure::Kind::unreachable,
                            "cannot create " + folder.string() + ": " + folderError.message());
  Reply reply;
  reply.file = folder / (filePrefix + newUUIDLowercase());
  TransferState state;
  state.out.open(reply.file, std::ios::binary | std::ios::trunc);
  if (!state.out) throw UpdateFeedFailure(UpdateFeedFailure::Kind::unreachable, "cannot create " + reply.file.string());
  state.limit = options.maxBytes;
  state.progress = &progress;
  state.stop = stop;

  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, transferProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  if (options.maxBytes != 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  curl_blob certificates{};
  if (options.trustedCertificatesPEM) {
    certificates.data = const_cast<char*>(options.trustedCertificatesPEM->data());
    certificates.len = options.trustedCertificatesPEM->size();
    certificates.flags = CURL_BLOB_COPY;
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &certificates);
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(curl);
  state.out.close();
  if (code != CURLE_OK || !state.out) {
    removeDownload(reply.file);
    if (stop.stop_requested()) throw UpdateFeedFailure(UpdateFeedFailure::Kind::unreachable, "cancelled");
    if (state.oversized || code == CURLE_FILESIZE_EXCEEDED)
      throw UpdateFeedFailure(UpdateFeedFailure::Kind::unreachable, "the download is larger than announced");
    throw UpdateFeedFailure(UpdateFeedFailure::Kind::unreachable, curl_easy_strerror(code));
  }
  reply.headers = std::move(state.headers);
  return reply;
}

UpdateReleaseDownload downloadRelease(const std::string& url, const fs::path& destination,
                                      const FileDownloadTransport::Options& options,
                                      const FileDownloadTransport::Progress& progress, std::stop_token stop) {
  // Written beside the destination, the archive is moved into place without a copy.
  const FileDownloadTransport::Reply reply =
      FileDownloadTransport::download(url, destination.parent_path(), options, progress, stop);
  using Kind = UpdateFeedFailure::Kind;
  if (reply.status != 200) {
    std::optional<JSONValue> statement;
    try {
      statement = JSONValue::parse(BoundedFileRead::read(reply.file, 64 * 1024, false));
    } catch (const std::exception&) {
    }
    removeDownload(reply.file);
    const JSONValue* message = statement ? (*statement)["message"] : nullptr;
    if (reply.status == 429) {
      std::optional<std::int64_t> retryAfter = headerValue(reply, "retry-after") ? decimalInteger(*headerValue(reply, "retry-after")) : std::nullopt;
      if (const JSONValue* after = statement ? (*statement)["retryAfter"] : nullptr; !retryAfter && after) retryAfter = after->intValue();
      throw UpdateFeedFailure(Kind::rateLimited, "", retryAfter);
    }
    if (reply.status == 410) throw UpdateFeedFailure(Kind::withdrawn);
    if (message && message->stringPointer()) throw UpdateFeedFailure(Kind::rejected, *message->stringPointer());
    throw UpdateFeedFailure(Kind::unreachable, "HTTP " + std::to_string(reply.status));
  }
  try {
    std::error_code ignored;
    fs::remove(destination, ignored);
    fs::rename(reply.file, destination);
  } catch (...) {
    removeDownload(reply.file);
    throw;
  }
  UpdateReleaseDownload download{destination, headerValue(reply, "x-release-version"), std::nullopt, std::nullopt};
  if (const auto build = headerValue(reply, "x-release-build")) download.build = decimalInteger(*build);
  if (auto digest = headerValue(reply, "x-release-sha256")) {
    std::transform(digest->begin(), digest->end(), digest->begin(), [](unsigned char c) { return std::tolower(c); });
    download.sha256 = *digest;
  }
  return download;
}

}  // namespace tw
