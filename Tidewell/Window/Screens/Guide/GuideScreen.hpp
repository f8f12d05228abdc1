#pragma once
// The guide reader: every page in a list on the left, the current page on the right with its
// agent card, its blocks and previous/next below; Ctrl+[ and Ctrl+] page through.
#include <QWidget>

#include <memory>
#include <string>

#include "Tidewell/Window/Screens/Guide/GuideBlockViews.hpp"
#include "Tidewell/Window/Screens/Guide/GuideReaderModel.hpp"

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tw {

class UserDefaults;

class GuideScreen final : public QWidget {
 public:
  GuideScreen(UserDefaults* defaults, GuideRunCommand run, GuideRunFailure failure, QWidget* parent = nullptr);
  ~GuideScreen() override;

  const GuideReaderModel& model() const { return *model_; }
  QScrollArea* reader() const { return reader_; }

 private:
  void render(bool scrollToTop);

  std::unique_ptr<GuideReaderModel> model_;
  GuideRunCommand run_;
  GuideRunFailure failure_;
  std::string shownPageID_;
  QWidget* list_;
  QScrollArea* reader_;
  QWidget* page_ = nullptr;
  QPushButton* previousShortcut_;
  QPushButton* nextShortcut_;
};

}  // namespace tw
