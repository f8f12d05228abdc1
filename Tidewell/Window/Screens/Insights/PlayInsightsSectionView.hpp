#pragma once
// An app's Play Console card: the installed audience, the store-listing acquisition funnel and
// the ratings, one at a time behind a tab picker, with the day of the newest report row; or
// what keeps the reports from being read, and the form that links the bulk-report bucket.
#include <QFrame>

#include <memory>
#include <optional>
#include <tuple>

#include "TWDomain/Analytics/PlayInsightsService.hpp"
#include "Tidewell/Window/Screens/Insights/InsightCardParts.hpp"

class QLineEdit;
class QPushButton;

namespace tw {

class PlayInsightsSectionModel;
class SegmentedPicker;
class SkeletonSwap;

// The installers of the last seven acquisition days, shown while the installs report lags behind
// the store-listing one; none when it does not.
std::optional<std::int64_t> playStaleInstallsProxy(const PlayInsightsAppResponse& response);

class PlayInsightsSectionView final : public QFrame {
 public:
  // Where "Open Play Console" goes.
  static constexpr const char* playConsoleAddress = "https://play.google.com/console";

  PlayInsightsSectionView(std::shared_ptr<PlayInsightsSectionModel> model, InsightCardEnv env, QWidget* parent = nullptr);
  ~PlayInsightsSectionView() override;

  PlayInsightsSectionModel& model() const { return *model_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  QWidget* stateContent();
  QWidget* tabContent(const PlayInsightsAppResponse& data);
  QWidget* linkForm();
  void startLink();

  std::shared_ptr<PlayInsightsSectionModel> model_;
  InsightCardEnv env_;
  std::uint64_t observer_ = 0;
  QWidget* controls_ = nullptr;
  QWidget* asOf_ = nullptr;
  SegmentedPicker* picker_ = nullptr;
  IconButton* refresh_ = nullptr;
  SkeletonSwap* swap_ = nullptr;
  QWidget* content_ = nullptr;
  QLineEdit* bucket_ = nullptr;
  QPushButton* link_ = nullptr;
  std::optional<std::tuple<PlayInsightsAppResponse, int, bool, std::optional<std::string>>> rendered_;
  std::optional<std::string> shownAsOf_;
};

}  // namespace tw
