#pragma once
// The Metadata tab of an app's detail screen: the folder and the push controls, the locale chips
// with the divergence chip, and the listing of the shown platform and locale with one card per
// field, the App Store's app-wide panels, the empty state and the loading skeleton. It owns the
// tab model, which outlives every card, and reloads when shown, on a platform or locale switch,
// and after metadata file changes.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/Metadata/PullModalState.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace tw {

class AppServices;
class MetadataFieldCard;
class MetadataTabModel;
class PrivacyPolicyPanel;
class NavigationModel;
class AscPullModalSheet;
class PlayPullModalSheet;
class PullClusterView;
class PullLogSheet;
class PullToastHostView;

class MetadataScreen final : public QWidget {
  Q_OBJECT

 public:
  MetadataScreen(std::shared_ptr<AppServices> services, const AppSummary& app,
                 std::optional<Platform> platform = std::nullopt, QWidget* parent = nullptr);
  ~MetadataScreen() override;

  MetadataTabModel& model() const { return *model_; }
  // The detail screen's platform selector.
  void setPlatform(Platform platform);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void modelChanged();
  void reloadIfKeyChanged();
  void showHeader();
  void showLocaleRow();
  void showBody();
  void updateCards();
  void showPushConfirmation();
  // The selected platform's pull group, notices, sheets and log.
  void showPullWidgets();
  void placeToasts();
  void openPlayPullSheet(PlayPullModalState state);
  void openAscPullSheet(AscPullModalState state);
  void showPullLogs();
  void askDelete(const std::string& code);
  void openAddLocale();
  QWidget* buildListing();
  QWidget* buildMissingCard();
  QWidget* buildAppWidePanels();
  QWidget* buildSkeleton();

  MetadataTabModel* model_;
  QLabel* folder_;
  QPushButton* push_;
  QWidget* gate_ = nullptr;
  std::weak_ptr<NavigationModel> navigation_;
  std::shared_ptr<AppServices> services_;
  std::string gateKey_;
  QHBoxLayout* toolbar_;
  PullClusterView* cluster_ = nullptr;
  std::string clusterKey_;
  PullToastHostView* toastHost_ = nullptr;
  std::string toastKey_;
  QScrollArea* scroll_;
  std::optional<PlayPullModalState> playPullModal_;
  std::optional<AscPullModalState> ascPullModal_;
  QPointer<PlayPullModalSheet> playSheet_;
  QPointer<AscPullModalSheet> ascSheet_;
  QPointer<PullLogSheet> playLog_;
  QPointer<PullLogSheet> ascLog_;
  QPushButton* generateAll_;
  QWidget* localeRow_;
  QHBoxLayout* localeLayout_;
  QWidget* divergenceChip_ = nullptr;
  QHBoxLayout* languageLayout_;
  QWidget* body_;
  QVBoxLayout* bodyLayout_;
  QWidget* bodyContent_ = nullptr;
  QWidget* veil_;
  PrivacyPolicyPanel* privacy_;
  std::vector<MetadataFieldCard*> cards_;
  std::string loadingKey_;
  std::string localeRowKey_;
  std::string bodyKey_;
  std::string divergenceKey_;
  bool confirmationOpen_ = false;
  bool shown_ = false;
};

}  // namespace tw
