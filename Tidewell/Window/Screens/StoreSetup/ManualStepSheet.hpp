#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <QDialog>

#include "Tidewell/Window/Screens/StoreSetup/ManualStepChecks.hpp"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tw {

struct WindowContext;

// Guides the developer through one store step only they can do: the instructions, the hand-off to
// their coding agent in Chrome, the store's pages, and the check whether the step is done.
class ManualStepSheet final : public QDialog {
 public:
  // What the sheet reaches; the checks and the hand-off block and run off the GUI thread.
  struct Deps {
    std::function<ManualStepCheck(ManualStep::Kind kind, const std::optional<AppSummary>& app)> check;
    // Starts the browser task as a hand-off; throws on failure (HandoffTakeoverDeclined too).
    std::function<void(BrowserTask task, const std::optional<AppSummary>& app,
                       const std::map<std::string, std::string>& params)>
        startBrowserTask;
    // Makes the key file the Play key; true when the configuration was saved.
    std::function<bool(const std::string& path)> usePlayKey;
    std::function<bool()> agentInstalled;
    std::function<void()> rescan;
    std::string agent = "claude";  // "claude" or "codex"
    std::string home;              // for "~" in key paths
    std::function<void(ToastTone tone, const std::string& title, const std::optional<std::string>& detail)> toast;
    std::function<void(const std::string& url)> openWebPage;
    std::function<void(std::function<void(std::stop_token)> work)> background;
    std::function<void(std::function<void()> task)> toMain;
    // Whether an error is the refusal to take over a running hand-off.
    std::function<bool(const std::exception& error)> declined = [](const std::exception&) { return false; };

    static Deps live(const WindowContext& context);
  };

  static ManualStepSheet* open(const WindowContext& context, QWidget* parent, ManualStepPresentation presentation,
                               std::function<void()> onDone, std::function<void()> onClose);

  ManualStepSheet(ManualStepPresentation presentation, Deps deps, std::function<void()> onDone,
                  std::function<void()> onClose, QWidget* parent = nullptr);

  const ManualStepPresentation& presentation() const { return presentation_; }
  const std::optional<ManualStepCheck>& result() const { return result_; }
  bool checking() const { return checking_; }
  ManualStepSheet* prerequisiteSheet() const { return prerequisite_; }

  void runCheck();
  void startInChrome();
  void useWaitingKey(const std::string& path);
  void reject() override;

 private:
  void buildContent(QVBoxLayout* column);
  QWidget* buildFooter();
  void showResult();
  void showChrome();
  void refreshButtons();
  std::string agentDisplayName() const;

  ManualStepPresentation presentation_;
  Deps deps_;
  std::function<void()> onDone_;
  std::function<void()> onClose_;
  bool closed_ = false;
  bool checking_ = false;
  std::optional<ManualStepCheck> result_;
  bool starting_ = false;
  std::optional<std::string> startError_;
  std::optional<bool> agentInstalled_;
  QVBoxLayout* resultSlot_ = nullptr;
  QWidget* resultNotice_ = nullptr;
  QLabel* chromeText_ = nullptr;
  QPushButton* chromeButton_ = nullptr;
  QVBoxLayout* chromeErrorSlot_ = nullptr;
  QWidget* chromeError_ = nullptr;
  QPushButton* check_ = nullptr;
  ManualStepSheet* prerequisite_ = nullptr;
};

}  // namespace tw
