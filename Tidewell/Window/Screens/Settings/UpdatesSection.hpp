#pragma once
// Settings' "Updates": which copy runs, where the latest release stands, a check on demand and the
// way into the update sheet.
#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;

namespace tw {

class StatusBadge;
class SettingsSectionCard;
class UpdateWatch;

class UpdatesSection final : public QWidget {
 public:
  UpdatesSection(UpdateWatch& watch, QWidget* parent = nullptr);
  ~UpdatesSection() override;

  bool checking() const { return checking_; }

 private:
  void render();
  void checkNow();

  UpdateWatch& watch_;
  std::uint64_t observer_ = 0;
  bool checking_ = false;
  SettingsSectionCard* card_;
  QLabel* copy_;
  StatusBadge* latest_;
  QWidget* lastCheckedRow_;
  QLabel* lastChecked_;
  QPushButton* check_;
  QPushButton* open_;
};

}  // namespace tw
