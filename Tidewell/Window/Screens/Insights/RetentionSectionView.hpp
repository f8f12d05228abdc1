#pragma once
// An app's retention card: for the users acquired on each of the last 14 days, the share active
// again 1, 7 or 30 days later (one setting for all apps); the line breaks over days without a
// value. Or what keeps retention from being read, with its fix.
#include <QFrame>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "TWDomain/Analytics/DauService.hpp"
#include "Tidewell/Window/Screens/Insights/InsightCardParts.hpp"

class QLabel;

namespace tw {

class RetentionSectionModel;
class SegmentedPicker;
class SkeletonSwap;

class RetentionSectionView final : public QFrame {
 public:
  static constexpr std::int64_t metrics[] = {1, 7, 30};

  RetentionSectionView(std::shared_ptr<RetentionSectionModel> model, InsightCardEnv env, QWidget* parent = nullptr);
  ~RetentionSectionView() override;

  RetentionSectionModel& model() const { return *model_; }
  std::int64_t metricDay() const { return metric_; }
  void setMetric(std::int64_t metric);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  QWidget* stateContent();
  QWidget* figures(const RetentionResponse& data);

  std::shared_ptr<RetentionSectionModel> model_;
  InsightCardEnv env_;
  std::int64_t metric_;
  std::uint64_t observer_ = 0;
  QLabel* title_ = nullptr;
  IconButton* refresh_ = nullptr;
  SegmentedPicker* picker_ = nullptr;
  SkeletonSwap* swap_ = nullptr;
  QWidget* content_ = nullptr;
  std::optional<std::pair<RetentionResponse, std::int64_t>> rendered_;
};

}  // namespace tw
