#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "Tidewell/Window/Screens/StoreSetup/FirebaseModalModel.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace tw {

class ConfirmDialog;
class InlineNotice;

// The Firebase sheet's page while a run is followed: the phase, the log (its last 500 lines,
// redrawn at most once a frame however fast lines arrive), the error or "Done", and the way out
// ("Stop watching…" with its confirmation, or "Close" once the run has ended).
class FirebaseRunPane final : public QWidget {
 public:
  static constexpr std::size_t shownLines = 500;
  static constexpr int redrawDelayMs = 40;

  FirebaseRunPane(std::shared_ptr<FirebaseModalModel> model, std::function<void()> onClose, QWidget* parent = nullptr);

  // The last `shownLines` entries joined by line feeds.
  static std::string shownText(const std::vector<std::string>& log);

  void modelChanged(FirebaseModalModel::Field field);
  // Draws the pending log lines now (the timer does it otherwise).
  void flushLog();
  QPlainTextEdit* logView() const { return log_; }
  ConfirmDialog* confirmation() const { return confirmation_; }
  // How often the log box was scrolled to its end.
  int scrollsToEnd() const { return scrollsToEnd_; }

 private:
  void askStopWatching();
  void refreshFlags();

  std::shared_ptr<FirebaseModalModel> model_;
  std::function<void()> onClose_;
  QWidget* progressRow_;
  QLabel* phase_;
  QPlainTextEdit* log_;
  QTimer* logTimer_;
  std::size_t drawnCount_ = 0;
  int scrollsToEnd_ = 0;
  InlineNotice* error_ = nullptr;
  QWidget* errorSlot_;
  QLabel* done_;
  QLabel* warning_;
  QPushButton* stopWatching_;
  QPushButton* close_;
  ConfirmDialog* confirmation_ = nullptr;
};

}  // namespace tw
