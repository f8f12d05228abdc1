#pragma once
#include <QWidget>

#include <optional>

#include "Tidewell/Window/Screens/Run/RunTabTexts.hpp"

class QLabel;
class QPushButton;
class QPlainTextEdit;
class QVBoxLayout;

namespace tw {

class JobConsoleView;
class RunTabModel;

// The Run tab's console: a header naming the run's job with a copy-all button, how the last run
// ended, and the run's lines in the shared job console.
class RunConsoleColumn final : public QWidget {
 public:
  static constexpr int copiedResetMs = 1500;

  explicit RunConsoleColumn(RunTabModel& model, QWidget* parent = nullptr);

  void render();
  void copyLogs();
  JobConsoleView* console() const { return console_; }
  QPushButton* copyButton() const { return copy_; }
  bool copied() const { return copied_; }

 private:
  RunTabModel& model_;
  QLabel* job_ = nullptr;
  QPushButton* copy_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  QWidget* notice_ = nullptr;
  std::optional<RunTabTexts::Notice> shownNotice_;
  JobConsoleView* console_ = nullptr;
  bool copied_ = false;
};

// The last failed run of the app: exit code, job, device, time, the tail of its error output.
class RunLastErrorPanel final : public QWidget {
 public:
  explicit RunLastErrorPanel(RunTabModel& model, QWidget* parent = nullptr);
  void render();

 private:
  RunTabModel& model_;
  QLabel* title_ = nullptr;
  QLabel* job_ = nullptr;
  QLabel* device_ = nullptr;
  QLabel* time_ = nullptr;
  QPlainTextEdit* tail_ = nullptr;
};

}  // namespace tw
