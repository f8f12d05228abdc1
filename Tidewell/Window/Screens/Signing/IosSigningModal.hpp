#pragma once
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "Tidewell/Window/Screens/Signing/IosSigningModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

// The sheet that writes one app's ios/fastlane/Appfile: bundle id, team, Apple ID and App Store
// Connect team, the App Store Connect keys found, and the ways out to the Apple-side set-up.
class IosSigningModal final : public QDialog {
 public:
  static IosSigningModal* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                               std::function<void()> onClose);
  static IosSigningModel::Deps liveDeps(const WindowContext& context, QObject* receiver);

  IosSigningModal(WindowContext context, std::shared_ptr<IosSigningModel> model, std::function<void()> onClose,
                  QWidget* parent = nullptr);
  ~IosSigningModal() override;

  IosSigningModel& model() const { return *model_; }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void render();
  void renderKeys();
  void renderNotices();
  void closeNow();

  WindowContext context_;
  std::shared_ptr<IosSigningModel> model_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  QVBoxLayout* statusErrorHolder_ = nullptr;
  QLineEdit* bundleId_ = nullptr;
  QLineEdit* teamId_ = nullptr;
  QLineEdit* appleId_ = nullptr;
  QLineEdit* itcTeamId_ = nullptr;
  QLabel* itcLabel_ = nullptr;
  QCheckBox* sameItc_ = nullptr;
  QWidget* keys_ = nullptr;
  QVBoxLayout* notices_ = nullptr;
  std::string keysState_;
  std::string noticesState_;
  std::string statusErrorShown_;
  QPushButton* cancel_ = nullptr;
  QPushButton* write_ = nullptr;
};

}  // namespace tw
