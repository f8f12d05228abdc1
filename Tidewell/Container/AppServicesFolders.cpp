// The window's changes to the portfolio roots: the same rules as the agents' tools, saved
// through the configuration store, whose change event brings them to the screens.
#include "TWCore/ConfigStore.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Health/PortfolioRootsFlow.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace {

using Roots = std::vector<TWConfig::PortfolioRoot>;

// Computes the new list and saves it; a refusal or a failed save becomes one error toast.
bool saveChangedRoots(ConfigStore& store, ToastPresenter& toasts, const std::string& failureTitle,
                      const std::function<Roots()>& change) {
  try {
    store.setPortfolioRoots(change());
    return true;
  } catch (const std::exception& error) {
    toasts.show(ToastTone::err, failureTitle, std::string(error.what()));
    return false;
  }
}

}  // namespace

std::vector<TWConfig::PortfolioRoot> AppServices::currentPortfolioRoots() {
  try {
    return configStore->ensureLoaded().portfolioRoots;
  } catch (const std::exception&) {
    // The store says why again when it saves; until then the roots the window shows serve.
    return main->sync([&] { return config_ ? config_->portfolioRoots : Roots{}; });
  }
}

bool AppServices::addPortfolioRoot(const std::string& path) {
  const Roots roots = currentPortfolioRoots();
  return saveChangedRoots(*configStore, *toasts, TW_L("Could not add folder", "Toast title"),
                          [&] { return PortfolioRootsFlow::add(path, std::nullopt, roots); });
}

void AppServices::removePortfolioRoot(const std::string& rootId) {
  const Roots roots = currentPortfolioRoots();
  saveChangedRoots(*configStore, *toasts, TW_L("Could not remove folder", "Toast title"),
                   [&] { return PortfolioRootsFlow::remove(rootId, roots); });
}

void AppServices::renamePortfolioRoot(const std::string& rootId, const std::string& label) {
  if (trimmingWhitespaceAndNewlines(label).empty()) return;
  const Roots roots = currentPortfolioRoots();
  saveChangedRoots(*configStore, *toasts, TW_L("Could not rename folder", "Toast title"),
                   [&] { return PortfolioRootsFlow::rename(rootId, label, roots); });
}

}  // namespace tw
