#pragma once
// An app's daily-active-users card: today with its change against yesterday, the days of the
// chosen range (Android and iOS stacked when both report), the range's total and daily average;
// or what keeps the figures from being read, with its fix. The range is one setting for all apps.
#include <QFrame>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "TWDomain/Analytics/DauService.hpp"
#include "Tidewell/Window/Screens/Insights/InsightCardParts.hpp"

class QLabel;

namespace tw {

class DauSectionModel;
class SegmentedPicker;
class SkeletonSwap;

class DauSectionView final : public QFrame {
 public:
  static constexpr std::int64_t ranges[] = {7, 30, 60, 90, 180, 365};

  DauSectionView(std::shared_ptr<DauSectionModel> model, InsightCardEnv env, QWidget* parent = nullptr);
  ~DauSectionView() override;

  DauSectionModel& model() const { return *model_; }
  std::int64_t days() const { return days_; }
  void setDays(std::int64_t days);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  QWidget* stateContent();
  QWidget* figures(const DauResponse& data);

  std::shared_ptr<DauSectionModel> model_;
  InsightCardEnv env_;
  std::int64_t days_;
  std::uint64_t observer_ = 0;
  IconButton* refresh_ = nullptr;
  SegmentedPicker* range_ = nullptr;
  SkeletonSwap* swap_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* refreshing_ = nullptr;
  std::optional<std::pair<DauResponse, std::int64_t>> rendered_;
};

}  // namespace tw
