#pragma once
#include <functional>
#include <memory>

#include <QDialog>

#include "Tidewell/Window/Screens/StoreSetup/RegisterAscBundleModel.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tw {

struct WindowContext;

// Registers one app's bundle id through the App Store Connect API, then shows what App Store
// Connect answered and the ways on to the listing.
class RegisterAscBundleModal final : public QDialog {
 public:
  // Reads the project off the GUI thread, then opens the sheet over `parent`.
  static void open(const WindowContext& context, QWidget* parent, const AppSummary& app, std::function<void()> onClose,
                   std::function<void()> onCreateInChrome);

  RegisterAscBundleModal(std::shared_ptr<RegisterAscBundleModel> model, std::function<void()> onClose,
                         std::function<void()> onCreateInChrome, std::function<void(const std::string&)> openWebPage,
                         QWidget* parent = nullptr);
  ~RegisterAscBundleModal() override;

  const std::shared_ptr<RegisterAscBundleModel>& model() const { return model_; }
  void reject() override;

 private:
  QWidget* buildForm();
  QWidget* buildResult();
  void modelChanged(RegisterAscBundleModel::Field field);
  void refresh();
  void closeSheet();

  std::shared_ptr<RegisterAscBundleModel> model_;
  std::function<void()> onClose_;
  std::function<void()> onCreateInChrome_;
  std::function<void(const std::string&)> openWebPage_;
  std::uint64_t observer_ = 0;
  bool closed_ = false;
  QStackedWidget* pages_;
  QLineEdit* name_ = nullptr;
  QLabel* counter_ = nullptr;
  QVBoxLayout* errorSlot_ = nullptr;
  QWidget* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* submit_ = nullptr;
  QWidget* resultPage_ = nullptr;
  QWidget* formBar_ = nullptr;
  QWidget* resultBar_ = nullptr;
  QVBoxLayout* resultSlot_ = nullptr;
};

}  // namespace tw
