#pragma once
// Fetching the release archive the feed offers: the transport streams one HTTPS reply into a
// temporary file; the feed judges the reply and moves the archive where the installer wants it.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

namespace tw {

class UpdateFeedFailure : public std::exception {
 public:
  enum class Kind { unreachable, withdrawn, rateLimited, rejected };
  UpdateFeedFailure(Kind kind, std::string detail = {}, std::optional<std::int64_t> retryAfter = std::nullopt)
      : kind(kind), detail(std::move(detail)), retryAfter(retryAfter) {}
  const char* what() const noexcept override { return detail.c_str(); }
  Kind kind;
  std::string detail;
  std::optional<std::int64_t> retryAfter;
};

struct FileDownloadTransport {
  // The name of every body in progress begins so; one left by a killed process is an orphan.
  static constexpr const char* filePrefix = "tw-download-";
  struct Reply {
    std::filesystem::path file;
    long status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
  };
  struct Options {
    // PEM certificates trusted in place of the system store (a test's own authority).
    std::optional<std::string> trustedCertificatesPEM;
    // The body may not grow past this many bytes (the announced size); 0 means no limit.
    std::uint64_t maxBytes = 0;
  };
  using Progress = std::function<void(std::int64_t received, std::int64_t expected)>;

  // HTTPS only. The body goes to a file named "tw-download-<uuid>" in `folder` (made when
  // missing): the application's own, never one other users or programs share. Throws
  // UpdateFeedFailure unreachable on a transport error or an oversized body; no temporary file
  // survives a failure.
  static Reply download(const std::string& url, const std::filesystem::path& folder, const Options& options,
                        const Progress& progress, std::stop_token stop = {});
};

struct UpdateReleaseDownload {
  std::filesystem::path file;
  std::optional<std::string> version;
  std::optional<std::int64_t> build;
  std::optional<std::string> sha256;
};

// The feed's download of one release archive into `destination`; the body arrives beside it.
UpdateReleaseDownload downloadRelease(const std::string& url, const std::filesystem::path& destination,
                                      const FileDownloadTransport::Options& options,
                                      const FileDownloadTransport::Progress& progress, std::stop_token stop = {});

}  // namespace tw
