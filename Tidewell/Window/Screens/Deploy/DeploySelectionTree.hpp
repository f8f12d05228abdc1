#pragma once
// The body of the confirmation sheet's fine-grained selection: the AAB checkbox, on iOS the
// app-wide copyright and App Review sections, and one collapsible panel per metadata locale whose
// checkboxes read and write the sheet's selection. The selection lives in the sheet; the tree
// only reads and writes it through two callbacks.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Deploy/DeployInventory.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"

class QCheckBox;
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
  using Ticked = std::function<bool(const UploadSelection&)>;
  using Change = std::function<void(UploadSelection&, bool)>;

  // One screenshot set of one locale: its header with count and All/None, and a row per file.
  struct ScreenshotGroup {
    std::string key;  // header key; rows append "-" and the file name
    std::string title;
    std::string store;
    std::vector<DeployInventoryBuilder::ImageFileInfo> files;
    std::optional<std::filesystem::path> folder;  // published folder for the thumbnails
    std::function<std::vector<std::string>(const UploadSelection&)> selected;
    std::function<void(UploadSelection&, const std::vector<std::string>&)> write;
    std::function<void(UploadSelection&, const std::string&, bool)> tick;
  };

  void addIosSections(QVBoxLayout* column);
  void addAndroidLocale(QVBoxLayout* column, const DeployInventoryBuilder::LocaleInventory& locale);
  void addIosLocale(QVBoxLayout* column, const DeployInventoryBuilder::LocaleInventory& locale);
  // The disclosure row (code and summary) and the collapsed content it opens.
  QWidget* addLocalePanel(QVBoxLayout* column, const std::string& stem, const std::string& code,
                          std::function<std::string(const UploadSelection&)> summary);
  QCheckBox* addCheckbox(QWidget* owner, QVBoxLayout* into, const std::string& itemKey, const std::string& text,
                         Ticked ticked, Change change, int inset = 0);
  void addScreenshotGroup(QWidget* owner, QVBoxLayout* into, ScreenshotGroup group);
  // Read, change, write back, then show the result where it changed.
  void edit(const std::function<void(UploadSelection&)>& change);
  void refreshChanged(const UploadSelection& before, const UploadSelection& after);

  bool android_;
  std::filesystem::path projectRoot_;
  DeployInventoryBuilder::DeployInventory inventory_;
  Read read_;
  Write write_;
  // Per locale code (the empty key: rows outside the locale panels), so that a click redraws its
  // own panel and the shared rows only.
  std::map<std::string, std::vector<std::function<void(const UploadSelection&)>>> refreshers_;
  std::string building_;
};

}  // namespace tw
