#pragma once
// Pure functions over an upload selection and the deploy inventory: whether a selection selects
// nothing, the one-line summaries and the notices where the stores upload more than was ticked.
#include <optional>
#include <string>

#include "TWDomain/Deploy/DeployInventory.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"

namespace tw::DeploySelectionSupport {

// The selection a caller starts from: on Android everything or nothing (selectAll), on iOS everything.
UploadSelection defaultSelection(const DeployInventoryBuilder::DeployInventory& inventory, bool android,
                                 bool includeBinary, bool selectAll);
bool nothingSelectedAndroid(const UploadSelection& selection);
bool nothingSelectedIos(const UploadSelection& selection);
std::string selectionSummaryAndroid(const UploadSelection& selection, const DeployInventoryBuilder::DeployInventory& inventory);
std::string selectionSummaryIos(const UploadSelection& selection, const DeployInventoryBuilder::DeployInventory& inventory);
std::optional<std::string> screenshotWidening(const UploadSelection& selection,
                                              const DeployInventoryBuilder::DeployInventory& inventory, bool android);
std::optional<std::string> releaseNotesWidening(const UploadSelection& selection,
                                                const DeployInventoryBuilder::DeployInventory& inventory, bool android);

}  // namespace tw::DeploySelectionSupport
