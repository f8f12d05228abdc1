#pragma once
// An app's crash card: the top fatal crashes of the last 7 days (the first five until "view all"),
// each opening its detail; the guide for each set-up step the crash export still needs; and the
// hand-off of the crash-fixing skill to the app's agent.
#include <QFrame>

#include <memory>
#include <optional>

#include "TWDomain/Analytics/CrashesService.hpp"
#include "Tidewell/Window/Screens/Insights/InsightCardParts.hpp"

class QDialog;
class QPushButton;

namespace tw {

class CrashSectionModel;
class SkeletonSwap;
class StatusBadge;

// A crash's platform: "Android" in the Android colour for "ANDROID" exactly, "iOS" otherwise.
QWidget* makeCrashPlatformPill(const std::string& platform, QWidget* parent);
QWidget* makeCrashTableSkeleton(QWidget* parent = nullptr);

class CrashSectionView final : public QFrame {
 public:
  CrashSectionView(std::shared_ptr<CrashSectionModel> model, InsightCardEnv env, QWidget* parent = nullptr);
  ~CrashSectionView() override;

  CrashSectionModel& model() const { return *model_; }
  QDialog* detail() const { return detail_; }
  // Re-reads whether the crash hand-off is in flight (the container says when it changes).
  void refreshDiagnose();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  QWidget* stateContent();
  QWidget* crashTable();
  void followSelection();

  std::shared_ptr<CrashSectionModel> model_;
  InsightCardEnv env_;
  std::uint64_t observer_ = 0;
  StatusBadge* versionBadge_ = nullptr;
  QPushButton* diagnose_ = nullptr;
  IconButton* refresh_ = nullptr;
  SkeletonSwap* swap_ = nullptr;
  QWidget* content_ = nullptr;
  QDialog* detail_ = nullptr;
  struct Shown {
    std::optional<CrashesResponse> data;
    std::optional<std::string> error;
    bool expanded = false;
    bool loading = false;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> rendered_;
};

}  // namespace tw
