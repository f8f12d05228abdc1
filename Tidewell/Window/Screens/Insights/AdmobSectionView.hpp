#pragma once
// An app's AdMob revenue card: today's earnings (with "est" while AdMob still settles the day),
// the daily chart, yesterday / 7d / 30d / eCPM, the network and mediation split; or what keeps
// AdMob from being read, with its fix. The skeleton shows only until the first answer.
#include <QFrame>

#include <memory>
#include <optional>

#include "Tidewell/Window/Screens/Insights/InsightCardParts.hpp"

#include "TWDomain/Admob/AdmobAggregate.hpp"

namespace tw {

class AdmobSectionModel;
class AppServices;
class IconButton;
class SkeletonSwap;

class AdmobSectionView final : public QFrame {
 public:
  AdmobSectionView(std::shared_ptr<AdmobSectionModel> model, InsightCardEnv env,
                   QWidget* parent = nullptr);
  ~AdmobSectionView() override;

  AdmobSectionModel& model() const { return *model_; }
  IconButton* refreshButton() const { return refresh_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  QWidget* stateContent();
  QWidget* revenueLayout();

  std::shared_ptr<AdmobSectionModel> model_;
  InsightCardEnv env_;
  std::uint64_t observer_ = 0;
  QWidget* controls_ = nullptr;
  QWidget* refreshedAt_ = nullptr;
  IconButton* refresh_ = nullptr;
  SkeletonSwap* swap_ = nullptr;
  QWidget* content_ = nullptr;
  std::optional<AdmobAppResponse> rendered_;
};

}  // namespace tw
