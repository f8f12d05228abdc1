#pragma once
// The Metadata tab of an app's detail screen: the folder and the push controls, the locale chips
// with the divergence chip, and the listing of the shown platform and locale with one card per
// field, the App Store's app-wide panels, the empty state and the loading skeleton. It owns the
// tab model, which outlives every card, and reloads when shown, on a platform or locale switch,
// and after metadata file changes.
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace tw {

class AppServices;
class MetadataFieldCard;
class MetadataTabModel;
class PrivacyPolicyPanel;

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

 private:
  void modelChanged();
  void reloadIfKeyChanged();
  void showHeader();
  void showLocaleRow();
  void showBody();
  void updateCards();
  void showPushConfirmation();
  void askDelete(const std::string& code);
  void openAddLocale();
  QWidget* buildListing();
  QWidget* buildMissingCard();
  QWidget* buildAppWidePanels();
  QWidget* buildSkeleton();

  MetadataTabModel* model_;
  QLabel* folder_;
  QPushButton* push_;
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
