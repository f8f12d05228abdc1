#pragma once
// What an Android deploy will put on Google Play, per metadata locale, counted the way staging
// uploads it: a partly ticked screenshot set goes up whole, and once any locale uploads a
// changelog every locale's changelogs on disk go up with it. A locale that a present map lacks
// uploads what the deploy gives it (its privacy URL only).
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Deploy/DeployInventory.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"

namespace tw {

struct DeployUploadPreview {
  std::string laneID;
  std::optional<int> rolloutPct;  // production only
  UploadSelection selection;
  DeployInventoryBuilder::DeployInventory inventory;

  struct LocaleRow {
    std::string locale;
    std::string summary;
  };

  // "listing only (no track)", "internal", "beta" or "production".
  static std::string trackLabel(const std::string& laneID);
  // "Track: production · Rollout: 20%"
  std::string trackLine() const;
  // "title, full · cl×2 · icon · shots×8"; none when nothing of the locale uploads.
  std::optional<std::string> localeSummary(const DeployInventoryBuilder::LocaleInventory& locale) const;
  std::vector<LocaleRow> localeRows() const;
};

}  // namespace tw
