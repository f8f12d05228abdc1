#pragma once
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QHBoxLayout;
class QPushButton;

namespace tw {

// A centred placeholder where the apps would be: a symbol, a title, a description and a row of
// actions. Its content is replaced whenever the reason for the empty area changes.
class PortfolioEmptyState final : public QWidget {
 public:
  explicit PortfolioEmptyState(QWidget* parent = nullptr);

  void show(const char* symbol, const std::string& title, const std::string& description);
  QPushButton* addAction(const std::string& title, const char* name, bool primary);

 private:
  QLabel* symbol_;
  QLabel* title_;
  QLabel* description_;
  QHBoxLayout* actions_;
  std::vector<QPushButton*> buttons_;
};

}  // namespace tw
