#pragma once
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"
#include "TWDomain/StoreTargets.hpp"
#include "Tidewell/Window/Screens/Overview/OverviewActions.hpp"
#include "Tidewell/Window/Screens/Overview/ReleaseStep.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QTimer;
class QVBoxLayout;

namespace tw {

// The first tab of an app: one scrolling page over both stores in seven sections. The analytics
// cards come in one after another, 20 ms apart, after the rest has drawn.
class OverviewTab final : public QWidget {
 public:
  struct Inputs {
    AppSummary app;
    StoreTargets targets = StoreTargets::both;
    std::optional<std::string> ascAppId;
    StoreSetupAccess access;
  };
  static constexpr int lastStage = 6;

  OverviewTab(WindowContext context, Inputs inputs, OverviewActions actions, QWidget* parent = nullptr);

  int stage() const { return stage_; }
  const std::vector<ReleaseStep>& steps() const { return steps_; }
  // Runs a checklist step's button.
  void perform(const ReleaseStep::Action& action);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* section(const char* identifier, const std::string& title, const std::string& subtitle,
                   QWidget* content);
  QWidget* glanceSection();
  QWidget* nextStepsCard();
  QWidget* analyticsSection(const std::vector<std::pair<const char*, const char*>>& cards, int firstStage);
  QWidget* integrationsSection();
  QWidget* releaseSetupSection();
  QWidget* listingSection();
  QWidget* projectSection();
  void advanceStage();
  void revealProject();

  WindowContext context_;
  Inputs inputs_;
  OverviewActions actions_;
  std::vector<ReleaseStep> steps_;
  int stage_ = 0;
  QTimer* stager_ = nullptr;
  // The analytics slots, in the order the stages reveal them.
  std::vector<QWidget*> staged_;
};

}  // namespace tw
