#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tw {

class InlineNotice;
class NavigationModel;
class PolicyPreview;
class PrivacyPolicyModalModel;
class TintedPanel;
struct WindowContext;

// The sheet that gets an app's privacy policy for one locale from the template, the coding agent
// or a paste, lets the person edit and preview it, and publishes it to GitHub Pages.
class PrivacyPolicyModal final : public QDialog {
 public:
  struct Env {
    std::weak_ptr<NavigationModel> navigation;
    // The configured GitHub Pages address, read when the texts are built.
    std::function<std::optional<std::string>()> pagesBaseUrl;
    // Brings the app's panel of the agent to the front.
    std::function<void()> openAgentPanel;
  };

  static PrivacyPolicyModal* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                  const std::string& locale, std::function<void()> onClose);

  PrivacyPolicyModal(std::shared_ptr<PrivacyPolicyModalModel> model, Env env, std::function<void()> onClose,
                     QWidget* parent = nullptr);
  ~PrivacyPolicyModal() override;

  PrivacyPolicyModalModel& model() const { return *model_; }
  PolicyPreview* preview() const { return preview_; }
  // Closes unless a publish is running; Escape does the same.
  void closeIfAllowed();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void refresh();
  std::string agentWord() const;
  void openGitHubPagesSettings();

  std::shared_ptr<PrivacyPolicyModalModel> model_;
  Env env_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  bool closed_ = false;
  QWidget* closeButton_;
  // The body's sections, shown by phase.
  QWidget* introSection_;
  QPlainTextEdit* intro_;
  QLabel* introCount_;
  TintedPanel* blueBanner_;
  QLabel* blueTitle_;
  QLabel* blueDetail_;
  TintedPanel* redBanner_;
  QLabel* redDetail_;
  QWidget* question_;
  QLabel* questionTitle_;
  QPushButton* questionButton_;
  QWidget* manualSection_;
  QLabel* manualHelp_;
  QPlainTextEdit* manual_;
  QLabel* manualCount_;
  QPushButton* previewManual_;
  PolicyPreview* preview_;
  QWidget* published_;
  QWidget* liveRow_;
  QPushButton* liveUrl_;
  // The action row.
  QLabel* hint_;
  QPushButton* useAgent_;
  QPushButton* generate_;
  QPushButton* openPanel_;
  QPushButton* useManual_;
  QPushButton* copyMarkdown_;
  QPushButton* setUpPages_;
  QWidget* askAgent_;
  QPushButton* publish_;
  QPushButton* retry_;
  QPushButton* back_;
  QPushButton* tryAgain_;
  QPushButton* done_;
};

}  // namespace tw
