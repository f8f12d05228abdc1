#pragma once
#include <QAbstractTableModel>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreTargets.hpp"

namespace tw {

// The visible apps for the grid (column 0) and the table (six columns). A new list with the same
// ids in the same order repaints only the rows whose app or targets changed.
class PortfolioAppsModel final : public QAbstractTableModel {
 public:
  enum Column { appColumn, privacyColumn, androidColumn, iosColumn, localesColumn, gitColumn, columnCount_ };
  enum Role { sortRole = Qt::UserRole + 1, identifierRole, appIdRole };

  explicit PortfolioAppsModel(QObject* parent = nullptr);

  // `rows` index into `apps`; both are kept, so a key press in the search copies no app.
  void setApps(std::shared_ptr<const std::vector<AppSummary>> apps, std::vector<std::size_t> rows,
               std::map<std::string, StoreTargets> targets);
  const AppSummary& app(int row) const { return (*apps_)[rows_[static_cast<std::size_t>(row)]]; }
  StoreTargets targets(int row) const;
  int rowOf(const std::string& appId) const;
  void repaintApp(const std::string& appId);
  void repaintAll();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::shared_ptr<const std::vector<AppSummary>> apps_ = std::make_shared<const std::vector<AppSummary>>();
  std::vector<std::size_t> rows_;
  std::map<std::string, StoreTargets> targets_;
  std::map<std::string, int> rowOfId_;
};

}  // namespace tw
