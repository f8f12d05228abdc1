#pragma once
// The portfolio's AdMob revenue card: today's earnings of all apps, yesterday / 7d / 30d with
// their change, the network and mediation split, the last 30 days' chart and today's top
// earners with their share; or why AdMob cannot be read. The two columns stand side by side
// from 1000 points of width and stack below that.
#include <QFrame>

#include <memory>
#include <optional>

#include "TWDomain/Admob/AdmobAggregate.hpp"
#include "Tidewell/Window/Screens/Insights/InsightCardParts.hpp"

class QBoxLayout;

namespace tw {

class AdmobPortfolioModel;
class SkeletonSwap;

class AdmobPortfolioWidgetView final : public QFrame {
 public:
  static constexpr int wideWidth = 1000;

  AdmobPortfolioWidgetView(std::shared_ptr<AdmobPortfolioModel> model, InsightCardEnv env, QWidget* parent = nullptr);
  ~AdmobPortfolioWidgetView() override;

  AdmobPortfolioModel& model() const { return *model_; }
  IconButton* refreshButton() const { return refresh_; }
  bool wide() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  QWidget* stateContent();
  QWidget* figures();
  void arrange();

  std::shared_ptr<AdmobPortfolioModel> model_;
  InsightCardEnv env_;
  std::uint64_t observer_ = 0;
  QWidget* controls_ = nullptr;
  QWidget* refreshedAt_ = nullptr;
  IconButton* refresh_ = nullptr;
  SkeletonSwap* swap_ = nullptr;
  QWidget* content_ = nullptr;
  QBoxLayout* columns_ = nullptr;
  QWidget* rightColumn_ = nullptr;
  std::optional<AdmobPortfolioResponse> rendered_;
};

// The placeholder of the card before its first answer, in the figures' two columns.
QWidget* makeAdmobPortfolioSkeleton(QWidget* parent = nullptr);

}  // namespace tw
