#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/TWConfig.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Health/PortfolioSync.hpp"
#include "TWDomain/StoreTargets.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioFilters.hpp"

namespace tw {

class UserDefaults;

// The portfolio screen's state without widgets: what the scan found, the chosen layout and
// filters (layout and platform filter persisted), which apps are visible and what stands in
// their place when none is. Lives on the GUI thread.
class PortfolioModel {
 public:
  static constexpr const char* layoutKey = "portfolioLayout";
  static constexpr const char* platformFilterKey = "portfolioPlatformFilter";

  enum class Area { skeleton, grid, table, empty };
  enum class EmptyState { noRoots, noMatch, filteredOut, noApps };

  // What the services hold; a missing scan or configuration counts as empty.
  struct Inputs {
    std::optional<ScanResult> scan;
    std::optional<TWConfig> config;
    std::map<std::string, StoreTargets> storeTargets;
    bool isScanning = false;
  };

  explicit PortfolioModel(UserDefaults* defaults = nullptr);
  ~PortfolioModel();
  PortfolioModel(const PortfolioModel&) = delete;
  PortfolioModel& operator=(const PortfolioModel&) = delete;

  // Told after every change of the inputs or the filters.
  void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return inputs_; }

  PortfolioLayout layout() const;
  void setLayout(PortfolioLayout layout);
  PlatformFilter platformFilter() const;
  void setPlatformFilter(PlatformFilter filter);
  const std::string& filter() const { return filter_; }
  void setFilter(std::string filter);
  // "Clear filters": the name filter and the platform filter at once.
  void clearFilters();

  const std::vector<AppSummary>& scannedApps() const;
  // The same apps, shared with the views so that a key press copies none of them.
  const std::shared_ptr<const std::vector<AppSummary>>& sharedApps() const { return sharedApps_; }
  // Indices into the scan's apps, in scan order.
  const std::vector<std::size_t>& visible() const { return visible_; }
  std::vector<AppSummary> filteredApps() const;
  StoreTargets targetsOf(const std::string& appId) const;

  Area area() const;
  EmptyState emptyState() const;
  bool noRoots() const;
  bool storeKeysConfigured() const;
  bool showsFilterBar() const;

  // "12 apps" / "3 of 12 apps".
  std::string appCountText() const;
  // "3 of 12" while a platform filter is on; empty otherwise.
  std::string filterCountText() const;
  std::string warningsText() const;
  std::string rootsFolderLabel() const;

  static std::string sweepText(const SweepProgress& progress, bool stopping);
  static double sweepFraction(const SweepProgress& progress);

 private:
  void refilter();
  void changed();
  void readStored();

  UserDefaults* defaults_;
  std::uint64_t defaultsToken_ = 0;
  Inputs inputs_;
  PortfolioLayout layout_ = PortfolioLayout::grid;
  PlatformFilter platformFilter_ = PlatformFilter::all;
  std::string filter_;
  std::shared_ptr<const std::vector<AppSummary>> sharedApps_ = std::make_shared<const std::vector<AppSummary>>();
  std::vector<std::string> searchTexts_;  // one per scanned app, made once per scan
  std::vector<std::size_t> visible_;
  std::function<void()> onChanged_;
};

}  // namespace tw
