#pragma once
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/TWConfig.hpp"

namespace tw {

// Moves an app's project folder to the user's Trash after a typed confirmation and a check that
// the folder is the app's and lies directly under a configured portfolio root.
struct PortfolioDelete {
  PortfolioDelete() = delete;

  struct Deleted {
    std::string appId;
    std::optional<std::string> trashedPath;
    bool operator==(const Deleted&) const = default;
  };

  // status: 400 refused, 404 folder gone, 500 the move failed.
  class DeleteError : public std::exception {
   public:
    DeleteError(int status, std::string detail) : status_(status), detail_(std::move(detail)) {}
    int status() const { return status_; }
    const std::string& detail() const { return detail_; }
    const char* what() const noexcept override { return detail_.c_str(); }
    bool operator==(const DeleteError& other) const { return status_ == other.status_ && detail_ == other.detail_; }

   private:
    int status_;
    std::string detail_;
  };

  struct Deps {
    // Moves the item to the user's Trash; answers its new place when the platform reports one.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder)> trash;
  };

  // Synchronous; blocks on file-system work. Throws DeleteError.
  static Deleted deleteProject(std::string_view appId, std::string_view projectPath, std::string_view confirmation,
                               const std::vector<TWConfig::PortfolioRoot>& roots, const Deps& deps);
};

}  // namespace tw
