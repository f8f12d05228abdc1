#pragma once
// The portfolio-wide figures behind the plan-this-week and weekly digest sheets, gathered once per
// sheet, and the hand-off of a portfolio request to the coding agent's portfolio session.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Health/PortfolioAggregates.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileObservers.hpp"

namespace tw {

class AppServices;

class PortfolioAggregatesModel {
 public:
  struct Deps {
    std::function<PortfolioAggregates()> collect;  // blocking, never fails
    // Blocking; throws AgentError or another error when the hand-off is refused.
    std::function<void(const std::string& feature, const JSONValue& payload)> handoff;
    TileWork offGui;
  };
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui);

  // What a refused hand-off reads as: "skill-missing" for a skill that does not ship, a sentence
  // for a missing portfolio root, the agent error's message, or the error's description.
  static std::string handoffFailureText(const std::exception_ptr& failure);

  explicit PortfolioAggregatesModel(Deps deps) : deps_(std::move(deps)) {}

  std::uint64_t addObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
  void removeObserver(std::uint64_t token) { observers_.remove(token); }

  bool isLoading() const { return isLoading_; }
  // Absent until the first load has stored its results.
  const std::optional<PortfolioAggregates>& loaded() const { return loaded_; }
  // The figures as they stand (empty before the first load).
  PortfolioAggregates aggregates() const { return loaded_.value_or(PortfolioAggregates{}); }
  const std::optional<std::string>& metricError() const { return metricError_; }
  const std::optional<std::string>& metricNotes() const { return metricNotes_; }

  // Gathers every source once; the notes of the previous load stay until this one ends.
  void load();
  // `done` gets none on success, else the failure text.
  void handoff(const std::string& feature, const JSONValue& payload,
               std::function<void(std::optional<std::string>)> done);

 private:
  Deps deps_;
  TileObservers observers_;
  std::optional<PortfolioAggregates> loaded_;
  bool isLoading_ = true;
  std::optional<std::string> metricError_;
  std::optional<std::string> metricNotes_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tw
