#pragma once
// Shown in place of Google-backed data when the person's Google sign-in (gcloud's application
// default credentials) is missing, expired or lacks a scope: why, the exact gcloud command that
// signs in again, "Open in Terminal" and "Copy". It never retries by itself; the texts send the
// person to the containing panel's refresh.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tidewell/Window/Kit/TintedPanel.hpp"

class QLabel;
class QPushButton;

namespace tw {

class AppServices;
class CopyButton;

class NeedsReauthView final : public TintedPanel {
 public:
  // Everything here but `toastOk` runs off the GUI thread.
  struct Deps {
    // The sign-in command, worked out afresh (it looks for the configured OAuth client file).
    std::function<std::string()> gcloudCommand;
    // Writes the Terminal script that shows the command and runs it on Enter; throws on failure.
    std::function<std::filesystem::path(const std::string& command, const std::string& title)> writeScript;
    // Opens the script in a terminal; throws on failure.
    std::function<void(const std::filesystem::path& script)> openScript;
    // Posts an "ok" toast; called on the GUI thread.
    std::function<void(const std::string& title, const std::string& detail)> toastOk;

    // The ones over the container: its configuration, data root and toasts.
    static Deps live(const std::shared_ptr<AppServices>& services);
  };

  // `message` is the headline, already localized; none gives the expired-token headline.
  NeedsReauthView(Deps deps, const std::optional<std::string>& detail,
                  const std::optional<std::string>& message = std::nullopt, QWidget* parent = nullptr);

  static std::string defaultHeadline();
  // Why the sign-in is needed, from the failing read's detail.
  static std::string helpText(const std::optional<std::string>& detail);

  // Writes the script and opens it; a failure shows under the buttons, success posts a toast.
  void openInTerminal();

  QLabel* headlineLabel() const { return headline_; }
  QLabel* helpLabel() const { return help_; }
  QLabel* commandLabel() const { return command_; }
  QLabel* openErrorLabel() const { return openError_; }
  QPushButton* openButton() const { return open_; }
  CopyButton* copyButton() const { return copy_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refreshCommand();
  void showCommand(const std::string& command);
  void showOpenError(const std::optional<std::string>& message);

  Deps deps_;
  QLabel* headline_;
  QLabel* help_;
  QLabel* command_;
  QPushButton* open_;
  CopyButton* copy_;
  QLabel* openError_;
};

}  // namespace tw
