#pragma once
// The body of the confirmation sheet's fine-grained selection: the AAB checkbox and one
// collapsible panel per metadata locale whose checkboxes read and write the sheet's selection.
// The selection lives in the sheet; the tree only reads and writes it through two callbacks.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

#include "TWDomain/Deploy/DeployInventory.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"

class QVBoxLayout;

namespace tw {

class DeploySelectionTree final : public QWidget {
 public:
  using Read = std::function<UploadSelection()>;
  using Write = std::function<void(UploadSelection)>;

  DeploySelectionTree(bool isAndroid, std::filesystem::path projectRoot, DeployInventoryBuilder::DeployInventory inventory,
                      Read read, Write write, bool aabAvailable, bool contractSupported, QWidget* parent = nullptr);

  // Shows the selection as it is now (after a write from outside).
  void refresh();

 private:
  void addAndroidLocale(QVBoxLayout* column, const DeployInventoryBuilder::LocaleInventory& locale);
  void addIosLocale(QVBoxLayout* column, const DeployInventoryBuilder::LocaleInventory& locale);
  // Read, change, write back, then show the result everywhere.
  void edit(const std::function<void(UploadSelection&)>& change);

  bool android_;
  std::filesystem::path projectRoot_;
  DeployInventoryBuilder::DeployInventory inventory_;
  Read read_;
  Write write_;
  std::vector<std::function<void(const UploadSelection&)>> refreshers_;
};

}  // namespace tw
