#pragma once
// The Store tab's tables: one table model and view with fixed column widths and badge cells, the
// TestFlight, App Store versions and Play tracks sections built on them, and their loading
// placeholder of the same shape.
#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>

class QFrame;

#include <optional>
#include <string>
#include <vector>

#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateText.hpp"

namespace tw {

// The stores' colours: Google Play green, App Store Connect indigo, TestFlight blue.
namespace StoreColors {
QColor play();
QColor appStore();
QColor testFlight();
QColor reviews();
QColor screenshots();
QColor reconcile();
}  // namespace StoreColors

// The hairline between rows and sections of the tab.
QFrame* makeStoreDivider(QWidget* parent);

struct StoreTableCell {
  enum class Look { primary, secondary, tertiary };
  std::string text;
  std::optional<Theme::Tone> badge;  // drawn as a capsule badge of this tone
  bool monospaced = false;
  Look look = Look::primary;
};

class StoreTableModel final : public QAbstractTableModel {
 public:
  // The badge tone of a cell, as an int; absent for text cells.
  static constexpr int badgeToneRole = Qt::UserRole + 1;
  static constexpr int lookRole = Qt::UserRole + 2;

  StoreTableModel(std::vector<StoreStateText::Column> columns, std::vector<std::vector<StoreTableCell>> rows,
                  QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const StoreTableCell& cell(int row, int column) const { return rows_[row][column]; }
  const std::vector<StoreStateText::Column>& columns() const { return columns_; }

 private:
  std::vector<StoreStateText::Column> columns_;
  std::vector<std::vector<StoreTableCell>> rows_;
};

// The table as the tab draws it: no grid or selection, fixed widths and one flexible column, as
// tall as its rows (the tab scrolls, not the table).
class StoreTableView final : public QTableView {
 public:
  static constexpr int rowHeight = 34;
  explicit StoreTableView(StoreTableModel* model, QWidget* parent = nullptr);
  StoreTableModel* tableModel() const { return model_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  StoreTableModel* model_;
};

// The three sections: a card with its heading and the table; objectNames
// "store-state-testflight", "store-state-versions", "store-state-tracks".
QWidget* makeTestFlightSection(const std::vector<TestFlightBuild>& builds, QWidget* parent);
QWidget* makeVersionsSection(const std::vector<AppStoreVersion>& versions, QWidget* parent);
QWidget* makeTracksSection(const std::vector<TrackInfo>& tracks, QWidget* parent);

// The rows of the sections, for the tests and the sections alike.
std::vector<std::vector<StoreTableCell>> testFlightRows(const std::vector<TestFlightBuild>& builds);
std::vector<std::vector<StoreTableCell>> versionsRows(const std::vector<AppStoreVersion>& versions);
std::vector<std::vector<StoreTableCell>> tracksRows(const std::vector<TrackInfo>& tracks);

// The placeholder of a table while nothing is read: heading, the real header, `rows` rows of
// placeholder shapes.
QWidget* makeStoreTableSkeleton(const char* icon, QColor tint, const std::string& title,
                                const std::vector<StoreStateText::Column>& columns, int rows, QWidget* parent);

}  // namespace tw
