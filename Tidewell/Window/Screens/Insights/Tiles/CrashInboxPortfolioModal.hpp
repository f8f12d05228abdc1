#pragma once
// The portfolio's ranked crashes of the last crash sweep (the first ten, all on request) and the
// apps whose crashes failed to load, grouped by why. A crash opens its detail sheet; a failing
// app's id goes to that app.
#include <QDialog>

#include <functional>
#include <string>

#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"

class QVBoxLayout;

namespace tw {

class CrashInboxPortfolioModal final : public QDialog {
 public:
  CrashInboxPortfolioModal(PortfolioCrashSnapshot snapshot, std::function<void(const std::string& appId)> showApp,
                           QWidget* parent = nullptr);

  // A newer snapshot while the sheet is up: the rows follow it, the expansion stays.
  void setSnapshot(PortfolioCrashSnapshot snapshot);
  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  // Opens the detail sheet of a listed crash.
  void select(std::size_t index);
  QDialog* detail() const { return detail_; }

 private:
  void render();
  void openApp(const std::string& appId);

  PortfolioCrashSnapshot snapshot_;
  std::function<void(const std::string&)> showApp_;
  bool expanded_ = false;
  QDialog* detail_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* column_ = nullptr;
};

}  // namespace tw
