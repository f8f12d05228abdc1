#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/TWConfig.hpp"

namespace tw {

// Creates a new Flutter app in a portfolio root with `flutter create`, after checking the name and
// the organisation prefix; removes a half-created folder when that fails.
struct PortfolioCreate {
  PortfolioCreate() = delete;

  struct Created {
    std::string appId;
    std::optional<std::string> pkg;
    std::string path;
    bool operator==(const Created&) const = default;
  };

  // status: 400 refused input, 409 conflict, 500 flutter create failed, 504 out of time.
  class CreateError : public std::exception {
   public:
    CreateError(int status, std::string detail) : status_(status), detail_(std::move(detail)) {}
    int status() const { return status_; }
    const std::string& detail() const { return detail_; }
    const char* what() const noexcept override { return detail_.c_str(); }
    bool operator==(const CreateError& other) const { return status_ == other.status_ && detail_ == other.detail_; }

   private:
    int status_;
    std::string detail_;
  };

  // What one `flutter create` run produced. (`stderrText` holds the standard-error lines.)
  struct RunResult {
    std::int32_t exitCode = 0;
    std::string stderrText;
    bool timedOut = false;
    bool operator==(const RunResult&) const = default;
  };

  // Filled by the service container; each may be called from any thread.
  struct Deps {
    // (org, name, folder); may throw (a CreateError 500 when flutter is not installed).
    std::function<RunResult(const std::string& org, const std::string& name, const std::filesystem::path& folder)>
        runFlutterCreate;
    std::function<void(const std::filesystem::path& folder)> healReleaseMinify;
    std::function<std::optional<std::string>(const std::filesystem::path& folder)> readApplicationId;
  };

  static constexpr std::chrono::seconds flutterCreateTimeout{300};
  static const std::set<std::string, std::less<>>& reservedNames();

  // The trimmed name, or CreateError 400.
  static std::string validateName(std::string_view name);
  // Nothing when the prefix is acceptable, else the message to show.
  static std::optional<std::string> validateOrg(std::string_view prefix);
  // Blocks for the whole flutter create run; call it off the main thread.
  static Created create(std::string_view name, const std::optional<std::string>& rootId,
                        const std::vector<TWConfig::PortfolioRoot>& roots, std::string_view prefix,
                        const std::set<std::string>& knownAppIds, const Deps& deps);
  // Removes whatever is at the folder's path; a failure is logged, never thrown.
  static void removeHalfCreated(const std::filesystem::path& folder);
};

}  // namespace tw
