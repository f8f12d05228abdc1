#pragma once
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/RegenPromptBuilder.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tw {

class AppServices;
class RadioPicker;
struct WindowContext;

// The sheet that builds the store-assets skill's regeneration prompt for one asset or for whole
// categories, shows it, copies it, or sends it into the app's agent session and closes.
class RegenModal final : public QDialog {
 public:
  using TargetStore = RegenPromptBuilder::TargetStore;
  using Target = RegenPromptBuilder::Target;
  struct Env {
    // The configured coding agent; none without a configuration.
    std::function<std::optional<std::string>()> codingAgent;
    // Whether a send under the key runs now.
    std::function<bool(const std::string& key)> inFlight;
    // Marks the key, shows the sending toast and sends the prompt off the GUI thread; the
    // outcome is reported by toast.
    std::function<void(const std::string& key, bool codex, const std::string& agentName, const std::string& prompt)> send;
    WindowScheduler schedule;
  };
  static constexpr const char* skillDetail = "/kel-app-store-assets";

  static RegenModal* open(const WindowContext& context, QWidget* parent, const AppSummary& app, Platform platform,
                          std::optional<Target> target);
  static Env liveEnv(const std::shared_ptr<AppServices>& services, const AppSummary& app);

  RegenModal(Env env, AppSummary app, Platform platform, std::optional<Target> target, QWidget* parent = nullptr);

  // What the sheet offers and builds, for a state of its choices.
  static std::vector<std::string> availableFullSlots(TargetStore store);
  static bool canApplyAcrossSlots(const std::optional<Target>& target);
  static std::string slotLabel(const std::string& key);
  std::string prompt() const;
  bool nothingSelected() const;
  std::string agentName() const;

  TargetStore targetStore() const { return targetStore_; }
  const std::set<std::string>& selectedFullSlots() const { return selectedFullSlots_; }

  void run();

 private:
  void render();

  Env env_;
  AppSummary app_;
  Platform platform_;
  std::optional<Target> target_;
  TargetStore targetStore_;
  std::set<std::string> selectedFullSlots_;
  bool applyAllDevices_ = false;
  bool copied_ = false;
  std::shared_ptr<int> copyGeneration_ = std::make_shared<int>(0);
  RadioPicker* store_ = nullptr;
  QWidget* categories_ = nullptr;
  std::vector<std::pair<std::string, QCheckBox*>> slotToggles_;
  QLabel* nothing_ = nullptr;
  QCheckBox* across_ = nullptr;
  QPlainTextEdit* prompt_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* run_ = nullptr;
};

}  // namespace tw
