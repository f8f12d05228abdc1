#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "Tidewell/Window/Screens/StoreSetup/AdUnitRow.hpp"

class QVBoxLayout;

namespace tw {

// The ad units of an AdMob sheet: a row per unit (format, Android id, iOS id, removal, placement
// note) and "Add ad unit". The list belongs to the sheet; the editor edits it in place.
class AdUnitRowsEditor final : public QWidget {
 public:
  AdUnitRowsEditor(std::shared_ptr<std::vector<AdUnitRow>> rows, const std::string& hint, QWidget* parent = nullptr);

  // Draws the list again (after the sheet replaced it).
  void reload();
  void addRow();
  void removeRow(const std::string& id);

 private:
  QWidget* buildRow(const AdUnitRow& row);
  AdUnitRow* find(const std::string& id);

  std::shared_ptr<std::vector<AdUnitRow>> rows_;
  QVBoxLayout* list_;
};

}  // namespace tw
