#pragma once
// The notices of one store's pulls, stacked in list order: a success with its headline, the
// Restore button when the pull made a snapshot and a hint when nothing was written; a failure with
// its message and "View log" when the pull left a log. Holds no state: rows follow the model.
#include <QFrame>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Metadata/PullToastItem.hpp"

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace tw {

// The frame of one notice: window background, a rounded border in the tone, a soft shadow.
class PullToastChrome final : public QFrame {
 public:
  PullToastChrome(Theme::Tone tone, QWidget* parent = nullptr);
  Theme::Tone tone() const { return tone_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Theme::Tone tone_;
};

class PullToastHostView final : public QWidget {
 public:
  struct Actions {
    std::function<void(const std::string& snapshotID, std::int64_t toastID)> onRestore;
    std::function<void(const std::string& logID)> onViewLog;
    std::function<void(std::int64_t toastID)> onDismiss;
  };

  PullToastHostView(std::string storeLabel, Actions actions, QWidget* parent = nullptr);

  void setToasts(const std::vector<PullToastItem>& toasts, bool restoring);
  const std::string& storeLabel() const { return storeLabel_; }

 private:
  QWidget* buildRow(const PullToastItem& item);
  QWidget* buildSuccess(const PullToastItem& item, const PullToastItem::Success& success);
  QWidget* buildFailure(const PullToastItem& item, const PullToastItem::Failure& failure);
  QAbstractButton* dismissButton(std::int64_t id, QWidget* parent);

  std::string storeLabel_;
  Actions actions_;
  QVBoxLayout* column_;
  std::vector<PullToastItem> shown_;
  std::vector<QPushButton*> restoreButtons_;
  bool restoring_ = false;
};

}  // namespace tw
