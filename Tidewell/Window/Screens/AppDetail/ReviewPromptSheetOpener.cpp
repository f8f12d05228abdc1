#include "Tidewell/Window/Screens/AppDetail/ReviewPromptSheetOpener.hpp"

#include <QApplication>
#include <QPointer>

#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewPromptModal.hpp"
#include "Tidewell/Window/Screens/StoreSetup/SkillPromptFooter.hpp"
#include "Tidewell/Window/Screens/StoreSetup/SkillPromptModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

ReviewPromptModal* openReviewPromptSheet(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                         std::function<void()> onClose) {
  auto backend = SkillPromptModel::Backend::over(context.services);
  backend.background = [](std::function<void(std::stop_token)> work) { OffGuiRunner::shared().post(std::move(work)); };
  backend.toMain = [](std::function<void()> task) { QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection); };
  const std::string agent = backend.agentName ? backend.agentName() : std::string("Claude");
  auto model = std::make_shared<SkillPromptModel>(std::move(backend), app, "setup_review_prompt");
  auto footer = [model](std::function<std::string()> answersText, QWidget* sheet) -> QWidget* {
    auto close = [guarded = QPointer<QWidget>(sheet)] {
      if (auto* dialog = qobject_cast<QDialog*>(guarded.data())) dialog->reject();
    };
    return new SkillPromptFooter(model, std::move(answersText), std::move(close), sheet);
  };
  auto* sheet = new ReviewPromptModal(agent, std::move(footer), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(sheet, &QDialog::finished, sheet, [onClose = std::move(onClose)](int) {
    if (onClose) onClose();
  });
  sheet->show();
  return sheet;
}

}  // namespace tw
