#pragma once
// The head of the Deploy tab: the store it deploys to, the dSYM upload on iOS, and the chips of
// preflight, signing, version, iOS advice, Play version code, track and lock.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"

class QPushButton;

namespace tw {

class DeployTabModel;
struct PreflightCheck;

class DeployStatusStrip final : public QWidget {
 public:
  explicit DeployStatusStrip(DeployTabModel& model, QWidget* parent = nullptr);
  void render();
  // Opens the platform's signing sheet; `closed` runs once it has closed. None: the button only
  // says where the work is done.
  using SigningOpener = std::function<void(Platform platform, std::function<void()> closed)>;
  void setSigningOpener(SigningOpener opener) { signingOpener_ = std::move(opener); }

  enum class PreflightPhase { running = 0, passed = 1, failed = 2, notRun = 3 };
  static PreflightPhase preflightPhase(const DeployTabModel& model);
  static std::string dsymHelp(const DeployTabModel& model);
  static std::string lockChipText(const DeployTabModel& model);
  // The failing checks, their explanation and fix, for the preflight popover.
  static QWidget* makePreflightFailures(const std::vector<PreflightCheck>& checks);

 private:
  void renderHeader();
  void renderChips();
  void showPreflight();

  DeployTabModel& model_;
  SigningOpener signingOpener_;
  QWidget* header_ = nullptr;
  QWidget* chips_ = nullptr;
  QPushButton* dsym_ = nullptr;
  std::string headerKey_;
  std::string chipsKey_;
};

}  // namespace tw
