#pragma once
#include <functional>
#include <memory>

#include <QDialog>

#include "Tidewell/Window/Screens/StoreSetup/IosBootstrapAuditModel.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class ConfirmDialog;
class StatusBadge;
struct WindowContext;

// The iOS bring-up audit of one app: the gaps by severity, the skill that fixes each, the edits no
// skill covers, and the hand-off of one fix or of all recommended skills to the agent panel.
class IosBootstrapAuditModal final : public QDialog {
 public:
  static IosBootstrapAuditModal* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                      std::function<void()> onClose);

  IosBootstrapAuditModal(std::shared_ptr<IosBootstrapAuditModel> model, std::function<void()> onClose,
                         QWidget* parent = nullptr);
  ~IosBootstrapAuditModal() override;

  const std::shared_ptr<IosBootstrapAuditModel>& model() const { return model_; }
  ConfirmDialog* runAllConfirmation() const { return confirmation_; }
  void reject() override;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void modelChanged(IosBootstrapAuditModel::Field field);
  void showHeaderPill();
  void showContent();
  QWidget* findingCard(const IosBootstrapAudit::Finding& finding);
  void refreshFooter();
  void askRunAll();
  std::string agent() const;

  std::shared_ptr<IosBootstrapAuditModel> model_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  bool closed_ = false;
  QWidget* pillSlot_;
  QWidget* pill_ = nullptr;
  QVBoxLayout* content_;
  QPushButton* reaudit_;
  QPushButton* copy_;
  QPushButton* runAll_;
  QPushButton* cancelRunAll_;
  ConfirmDialog* confirmation_ = nullptr;
};

}  // namespace tw
