#pragma once
// Where the application learns of the one published release and fetches its archive. The feed
// answers "<base>/latest.json" with the release record (204 or 404: nothing published) and
// serves the archive at "<base>/latest.zip" with its detached signature beside it (".sig").
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "TWDomain/Updates/UpdateFeedDownload.hpp"
#include "TWDomain/Updates/UpdateRelease.hpp"

namespace tw {

class UpdateFeed {
 public:
  using Time = std::chrono::system_clock::time_point;
  struct Options {
    std::string baseURL;  // https only
    std::optional<std::string> trustedCertificatesPEM;
    std::chrono::seconds interval{std::chrono::minutes(30)};
    // The application's own folder the feed's answers are written into while they arrive.
    std::filesystem::path downloadFolder;
  };

  explicit UpdateFeed(Options options);
  ~UpdateFeed();
  UpdateFeed(const UpdateFeed&) = delete;
  UpdateFeed& operator=(const UpdateFeed&) = delete;

  // The time between periodic checks (a non-positive one given is replaced by the default).
  std::chrono::seconds interval() const { return options_.interval; }
  std::optional<UpdateRelease> latestRelease() const;
  std::optional<Time> releaseCheckedAt() const;
  // Called with every answered check's record (none included), outside the feed's lock.
  void setOnRelease(std::function<void(const std::optional<UpdateRelease>&)> onRelease);

  // Periodic checks on a thread of the feed's own, the first at once; a second call does nothing.
  void start();
  // One check; never throws. A failed check changes nothing and returns false.
  bool checkNow();
  // The archive the feed offers now, with its signature beside `destination`.
  UpdateReleaseDownload downloadRelease(const std::filesystem::path& destination,
                                        const FileDownloadTransport::Progress& progress, std::stop_token stop = {});
  // The feed's answer to a release check: the record, or none when nothing is published.
  // Throws UpdateFeedFailure.
  std::optional<UpdateRelease> fetchRelease() const;

 private:
  Options options_;
  mutable std::mutex mutex_;
  std::optional<UpdateRelease> latest_;
  std::optional<Time> checkedAt_;
  std::function<void(const std::optional<UpdateRelease>&)> onRelease_;
  std::jthread checker_;
};

}  // namespace tw
