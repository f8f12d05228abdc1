#include "Tidewell/Window/Screens/Portfolio/PortfolioModel.hpp"

#include <algorithm>

#include "Platform/UserDefaults.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SettingsPatch.hpp"

namespace tw {

namespace {

const std::vector<AppSummary> modelNoApps;

std::string modelWithValue(std::string format, const std::string& value) {
  const auto at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

std::string modelTrimmedBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

PortfolioModel::PortfolioModel(UserDefaults* defaults) : defaults_(defaults) {
  readStored();
  if (!defaults_) return;
  // The settings screen writes the same layout key; both views follow it at once.
  defaultsToken_ = defaults_->addObserver([this](const std::string& key) {
    if (key != layoutKey && key != platformFilterKey) return;
    readStored();
    refilter();
    changed();
  });
}

PortfolioModel::~PortfolioModel() {
  if (defaults_) defaults_->removeObserver(defaultsToken_);
}

void PortfolioModel::readStored() {
  if (!defaults_) return;
  layout_ = portfolioLayoutFromRaw(defaults_->string(layoutKey).value_or(""));
  platformFilter_ = platformFilterFromRaw(defaults_->string(platformFilterKey).value_or(""));
}

void PortfolioModel::setInputs(Inputs inputs) {
  const bool appsChanged = !inputs_.scan || !inputs.scan || inputs_.scan->apps != inputs.scan->apps;
  inputs_ = std::move(inputs);
  if (appsChanged) {
    sharedApps_ = std::make_shared<const std::vector<AppSummary>>(scannedApps());
    searchTexts_.clear();
    for (const AppSummary& app : scannedApps()) searchTexts_.push_back(searchText(app));
  }
  refilter();
  changed();
}

PortfolioLayout PortfolioModel::layout() const { return layout_; }

void PortfolioModel::setLayout(PortfolioLayout layout) {
  if (layout == layout_) return;
  layout_ = layout;
  if (defaults_) defaults_->set(layoutKey, JSONValue(std::string(rawValue(layout))));
  changed();
}

PlatformFilter PortfolioModel::platformFilter() const { return platformFilter_; }

void PortfolioModel::setPlatformFilter(PlatformFilter filter) {
  if (filter == platformFilter_) return;
  platformFilter_ = filter;
  if (defaults_) defaults_->set(platformFilterKey, JSONValue(std::string(rawValue(filter))));
  refilter();
  changed();
}

void PortfolioModel::setFilter(std::string filter) {
  if (filter == filter_) return;
  filter_ = std::move(filter);
  refilter();
  changed();
}

void PortfolioModel::clearFilters() {
  filter_.clear();
  if (platformFilter_ != PlatformFilter::all) {
    platformFilter_ = PlatformFilter::all;
    if (defaults_) defaults_->set(platformFilterKey, JSONValue(std::string(rawValue(platformFilter_))));
  }
  refilter();
  changed();
}

const std::vector<AppSummary>& PortfolioModel::scannedApps() const {
  return inputs_.scan ? inputs_.scan->apps : modelNoApps;
}

StoreTargets PortfolioModel::targetsOf(const std::string& appId) const {
  return storeTargetsOf(inputs_.storeTargets, appId);
}

void PortfolioModel::refilter() {
  visible_.clear();
  const std::string query = normalizedQuery(filter_);
  const auto& apps = scannedApps();
  for (std::size_t index = 0; index < apps.size(); ++index) {
    if (!platformFilterAdmits(platformFilter_, apps[index], targetsOf(apps[index].id))) continue;
    if (!matchesQuery(searchTexts_[index], query)) continue;
    visible_.push_back(index);
  }
}

std::vector<AppSummary> PortfolioModel::filteredApps() const {
  std::vector<AppSummary> apps;
  apps.reserve(visible_.size());
  for (std::size_t index : visible_) apps.push_back(scannedApps()[index]);
  return apps;
}

void PortfolioModel::changed() {
  if (onChanged_) onChanged_();
}

PortfolioModel::Area PortfolioModel::area() const {
  if (!inputs_.scan) return Area::skeleton;
  if (visible_.empty()) return Area::empty;
  return layout_ == PortfolioLayout::table ? Area::table : Area::grid;
}

bool PortfolioModel::noRoots() const { return !inputs_.config || inputs_.config->portfolioRoots.empty(); }

bool PortfolioModel::storeKeysConfigured() const {
  if (!inputs_.config) return false;
  const auto& config = *inputs_.config;
  if (config.serviceAccountJsonGlob && !modelTrimmedBlanks(*config.serviceAccountJsonGlob).empty()) return true;
  return !modelTrimmedBlanks(config.apple.ascApiKeyJsonGlob).empty();
}

bool PortfolioModel::showsFilterBar() const { return inputs_.scan && !inputs_.scan->apps.empty(); }

PortfolioModel::EmptyState PortfolioModel::emptyState() const {
  if (noRoots() && filter_.empty()) return EmptyState::noRoots;
  if (!filter_.empty()) return EmptyState::noMatch;
  if (platformFilter_ != PlatformFilter::all && !scannedApps().empty()) return EmptyState::filteredOut;
  return EmptyState::noApps;
}

std::string PortfolioModel::appCountText() const {
  const auto shown = static_cast<long long>(visible_.size());
  const auto total = static_cast<long long>(scannedApps().size());
  if (shown == total) return localizedFormat("%lld apps", {shown});
  return localizedFormat("%lld of %lld apps", {shown, total});
}

std::string PortfolioModel::filterCountText() const {
  if (platformFilter_ == PlatformFilter::all) return {};
  return localizedFormat("%lld of %lld", {static_cast<long long>(visible_.size()),
                                          static_cast<long long>(scannedApps().size())});
}

std::string PortfolioModel::warningsText() const {
  if (!inputs_.scan) return {};
  const auto& warnings = inputs_.scan->warnings;
  std::string joined;
  for (const std::string& warning : warnings) {
    if (!joined.empty()) joined += " · ";
    joined += warning;
  }
  const auto count = static_cast<long long>(warnings.size());
  const bool missing = inputs_.scan->missingRoot;
  const char* format = count == 1 ? (missing ? "%lld warning: %@ — reconnect the drive (or fix the folder) and press Rescan."
                                             : "%lld warning: %@")
                                  : (missing ? "%lld warnings: %@ — reconnect the drive (or fix the folder) and press Rescan."
                                             : "%lld warnings: %@");
  return modelWithValue(localizedFormat(format, {count}), joined);
}

std::string PortfolioModel::rootsFolderLabel() const {
  const auto roots = inputs_.config ? inputs_.config->portfolioRoots : std::vector<TWConfig::PortfolioRoot>{};
  if (roots.size() == 1) return CredentialPath::abbreviated(TWConfig::canonicalPath(roots.front().path));
  return localizedFormat("your %lld apps folders", {static_cast<long long>(roots.size())});
}

std::string PortfolioModel::sweepText(const SweepProgress& progress, bool stopping) {
  const std::string counts = std::to_string(progress.completed) + "/" + std::to_string(progress.total);
  if (stopping) return modelWithValue(localized("stopping after the current app… %@"), counts);
  if (progress.currentAppId) {
    return *progress.currentAppId + " (" + progress.currentPlatform.value_or("…") + ") " + counts;
  }
  return modelWithValue(localized("starting… %@"), counts);
}

double PortfolioModel::sweepFraction(const SweepProgress& progress) {
  if (progress.total < 1) return 0;
  return std::clamp(static_cast<double>(progress.completed) / static_cast<double>(progress.total), 0.0, 1.0);
}

}  // namespace tw
