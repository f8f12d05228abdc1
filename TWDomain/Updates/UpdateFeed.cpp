#include "TWDomain/Updates/UpdateFeed.hpp"

#include <condition_variable>

#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Updates/AppUpdateInstaller.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kRecordByteLimit = 1024 * 1024;
constexpr std::uint64_t kSignatureByteLimit = 64 * 1024;

std::string feedURL(const std::string& base, const char* name) {
  std::string url = base;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/" + name;
}

void removeFeedFile(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace

UpdateFeed::UpdateFeed(Options options) : options_(std::move(options)) {
  // Without a positive interval the checker would ask the feed again at once, over and over.
  if (options_.interval <= std::chrono::seconds::zero()) options_.interval = Options{}.interval;
}

UpdateFeed::~UpdateFeed() {
  if (checker_.joinable()) {
    checker_.request_stop();
    checker_.join();
  }
}

std::optional<UpdateRelease> UpdateFeed::latestRelease() const {
  std::lock_guard guard(mutex_);
  return latest_;
}

std::optional<UpdateFeed::Time> UpdateFeed::releaseCheckedAt() const {
  std::lock_guard guard(mutex_);
  return checkedAt_;
}

void UpdateFeed::setOnRelease(std::function<void(const std::optional<UpdateRelease>&)> onRelease) {
  std::lock_guard guard(mutex_);
  onRelease_ = std::move(onRelease);
}

void UpdateFeed::start() {
  std::lock_guard guard(mutex_);
  if (checker_.joinable()) return;
  checker_ = std::jthread([this](std::stop_token stop) {
    std::mutex waitMutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
      checkNow();
      std::unique_lock lock(waitMutex);
      wake.wait_for(lock, stop, options_.interval, [] { return false; });
    }
  });
}

std::optional<UpdateRelease> UpdateFeed::fetchRelease() const {
  FileDownloadTransport::Options transport{options_.trustedCertificatesPEM, kRecordByteLimit};
  const FileDownloadTransport::Reply reply =
      FileDownloadTransport::download(feedURL(options_.baseURL, "latest.json"), options_.downloadFolder, transport, {});
  std::string body;
  try {
    body = BoundedFileRead::read(reply.file, kRecordByteLimit, false);
  } catch (const std::exception& error) {
    removeFeedFile(reply.file);
    throw UpdateFeedFailure(UpdateFeedFailure::Kind::unreachable, error.what());
  }
  removeFeedFile(reply.file);
  using Kind = UpdateFeedFailure::Kind;
  if (reply.status == 204 || reply.status == 404) return std::nullopt;
  std::optional<JSONValue> json;
  try {
    json = JSONValue::parse(body);
  } catch (const std::exception&) {
  }
  if (reply.status == 200) {
    if (!json) throw UpdateFeedFailure(Kind::unreachable, "the release record is not JSON");
    return UpdateRelease::fromFeedJSON(*json);
  }
  if (reply.status == 429) {
    std::optional<std::int64_t> retryAfter;
    if (const auto header = reply.headers.find("retry-after"); header != reply.headers.end())
      retryAfter = [&]() -> std::optional<std::int64_t> {
        try {
          return std::stoll(header->second);
        } catch (const std::exception&) {
          return std::nullopt;
        }
      }();
    throw UpdateFeedFailure(Kind::rateLimited, "", retryAfter);
  }
  if (reply.status == 410) throw UpdateFeedFailure(Kind::withdrawn);
  if (const JSONValue* message = json ? (*json)["message"] : nullptr; message && message->stringPointer())
    throw UpdateFeedFailure(Kind::rejected, *message->stringPointer());
  throw UpdateFeedFailure(Kind::unreachable, "HTTP " + std::to_string(reply.status));
}

bool UpdateFeed::checkNow() {
  std::optional<UpdateRelease> release;
  try {
    release = fetchRelease();
  } catch (const std::exception& error) {
    TWLog::logger("update")->warn("release check failed: {}", error.what());
    return false;
  }
  std::function<void(const std::optional<UpdateRelease>&)> onRelease;
  {
    std::lock_guard guard(mutex_);
    latest_ = release;
    checkedAt_ = std::chrono::system_clock::now();
    onRelease = onRelease_;
  }
  if (onRelease) onRelease(release);
  return true;
}

UpdateReleaseDownload UpdateFeed::downloadRelease(const fs::path& destination,
                                                  const FileDownloadTransport::Progress& progress, std::stop_token stop) {
  const std::optional<UpdateRelease> offered = latestRelease();
  FileDownloadTransport::Options transport{options_.trustedCertificatesPEM,
                                           offered ? static_cast<std::uint64_t>(offered->size) : 0};
  UpdateReleaseDownload download =
      tw::downloadRelease(feedURL(options_.baseURL, "latest.zip"), destination, transport, progress, stop);
  try {
    tw::downloadRelease(feedURL(options_.baseURL, "latest.zip.sig"), AppUpdateInstaller::signatureURL(destination),
                        FileDownloadTransport::Options{options_.trustedCertificatesPEM, kSignatureByteLimit}, {}, stop);
  } catch (...) {
    removeFeedFile(destination);
    throw;
  }
  return download;
}

}  // namespace tw
