#pragma once
#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "Tidewell/Window/Screens/StoreSetup/FirebaseModalModel.hpp"

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tw {

class FirebaseRunPane;
class MenuPicker;
struct AppSummary;
struct WindowContext;

// The Firebase set-up sheet of one app: what is wired already, the tools' readiness, the project
// to use (or a new one to create), what to wire, and the run that does it. Everything it shows is
// read from its model; it refuses to close while a run is followed.
class FirebaseModalView final : public QDialog {
 public:
  using NeedsReauthFactory =
      std::function<QWidget*(const std::optional<std::string>& detail, const std::optional<std::string>& message)>;

  // Opens the sheet over `parent` with a fresh model over the container; `onClose` runs once it has gone.
  static FirebaseModalView* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                 std::function<void()> onClose);
  // The two thread hops of the live backend: the window's pool and a queued call on the GUI thread.
  static void addThreadHops(FirebaseModalBackend& backend);

  FirebaseModalView(std::shared_ptr<FirebaseModalModel> model, NeedsReauthFactory needsReauth,
                    std::function<void()> onClose, QWidget* parent = nullptr);
  ~FirebaseModalView() override;

  const std::shared_ptr<FirebaseModalModel>& model() const { return model_; }
  FirebaseRunPane* runPane() const { return runPane_; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildSelectPage();
  QWidget* buildCreatePage();
  void modelChanged(FirebaseModalModel::Field field);
  void showWired();
  void showPrereqs();
  void showProjects();
  void showAccounts();
  void syncChoices();
  void syncErrors();
  void closeSheet();

  std::shared_ptr<FirebaseModalModel> model_;
  NeedsReauthFactory needsReauth_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  bool loaded_ = false;
  bool closed_ = false;
  QStackedWidget* pages_;
  QFormLayout* wired_ = nullptr;
  QFormLayout* prereqs_ = nullptr;
  QFormLayout* project_ = nullptr;
  QFormLayout* accounts_ = nullptr;
  MenuPicker* projectPicker_ = nullptr;
  MenuPicker* accountPicker_ = nullptr;
  std::optional<bool> prereqsShownWithIos_;
  QCheckBox* android_ = nullptr;
  QCheckBox* ios_ = nullptr;
  QCheckBox* pubspec_ = nullptr;
  QCheckBox* mainDart_ = nullptr;
  QLabel* selectError_ = nullptr;
  QPushButton* provision_ = nullptr;
  QLineEdit* newID_ = nullptr;
  QLineEdit* newName_ = nullptr;
  QCheckBox* addAnalytics_ = nullptr;
  QWidget* accountPart_ = nullptr;
  QLabel* createError_ = nullptr;
  QPushButton* create_ = nullptr;
  FirebaseRunPane* runPane_ = nullptr;
};

}  // namespace tw
