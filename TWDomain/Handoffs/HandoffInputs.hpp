#pragma once
// Writes what a hand-off's skill will read into the project before its prompt is pasted: the
// review, e-mail, inbox or crash for the support skills, the competitor data, and a clean slate
// for the listing and privacy markers. Stale results of the same kind are cleared first, so a new
// result can be told from an old one. Each feature that stages anything is one entry of
// `featureStagers`.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"

namespace tw {

class HandoffInputs {
 public:
  using Params = HandoffService::Params;

  struct Deps {
    // The competitors service writes the memo's input for (app id, project, look-back days).
    std::function<void(const std::string& appId, const std::filesystem::path& project, std::int64_t days)>
        stageCompetitors;
    std::function<void(const std::filesystem::path& project)> clearPrivacy;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  };

  struct Request {
    const std::string& feature;
    const std::optional<AppSummary>& app;
    const std::filesystem::path& root;
    const Params& params;
  };

  // The staged summary; null when nothing was staged.
  using Stager = std::function<JSONValue(const HandoffInputs&, const Request&)>;
  static const std::map<std::string, Stager, std::less<>>& featureStagers();

  static constexpr std::int64_t defaultCompetitorDays = 90;
  // The reply length limit handed to the review-reply skill.
  static std::int64_t replyCharCap(std::string_view platform) { return platform == "ios" ? 5970 : 350; }

  explicit HandoffInputs(Deps deps) : deps_(std::move(deps)) {}
  const Deps& deps() const { return deps_; }

  // Throws AgentError, and the stores' file errors.
  JSONValue stage(const std::string& feature, const std::optional<AppSummary>& app, const std::filesystem::path& root,
                  const Params& params) const;

 private:
  Deps deps_;
};

}  // namespace tw
