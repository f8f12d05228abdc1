#include "Tidewell/Window/Screens/Portfolio/DeleteAppSheet.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/PortfolioDelete.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace {

QString deleteText(const std::string& value) { return QString::fromStdString(value); }

struct DeleteOutcome {
  std::optional<std::string> trashedPath;
  std::optional<std::string> error;  // set when the delete failed
};

QWidget* deleteDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::cssColor(Theme::hairline())));
  return line;
}

}  // namespace

bool DeleteAppSheet::canConfirm(const std::string& typed, const std::string& appId, bool pending) {
  return !pending && typed == appId;
}

DeleteAppSheet::DeleteAppSheet(WindowContext context, AppSummary app, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), app_(std::move(app)) {
  setObjectName(QStringLiteral("delete-app-sheet"));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(deleteText(localized("Delete app")));
  setFixedWidth(480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* close = new QPushButton(QStringLiteral("✕"), this);
  close->setObjectName(QStringLiteral("sheet-close"));
  close->setFlat(true);
  close->setAutoDefault(false);  // Return in a field must never close the sheet
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  auto* titleBar = new SheetTitleBar(localized("Delete app"),
                                     localized("Moves the project folder to the Trash and takes it off the dashboard."),
                                     "trash.fill", Theme::toneColor(Theme::Tone::critical), close, this);
  titleBar->setContentsMargins(18, 14, 18, 14);
  column->addWidget(titleBar);
  column->addWidget(deleteDivider(this));

  auto* body = new QWidget(this);
  body_ = new QVBoxLayout(body);
  body_->setContentsMargins(18, 18, 18, 18);
  body_->setSpacing(16);
  auto* path = new PlainLabel(deleteText(app_.path), body);
  path->setObjectName(QStringLiteral("delete-app-path"));
  path->setFont(Theme::codeValueFont());
  path->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* warning = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::critical,
                                   localized("This moves ") + app_.name +
                                       localized(" to the Trash and removes it from your portfolio."),
                                   std::nullopt, path, body);
  warning->setObjectName(QStringLiteral("delete-app-warning"));
  body_->addWidget(warning);
  auto* restore = new PlainLabel(
      deleteText(localized("The folder goes to the Trash — restore it from there, or empty the Trash to remove it for good.")), body);
  restore->setWordWrap(true);
  restore->setFont(Theme::calloutFont());
  restore->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  body_->addWidget(restore);

  auto* confirmBox = new QVBoxLayout();
  confirmBox->setSpacing(8);
  auto* prompt = new QWidget(body);
  auto* promptRow = new QHBoxLayout(prompt);
  promptRow->setContentsMargins(0, 0, 0, 0);
  promptRow->setSpacing(4);
  promptRow->addWidget(new PlainLabel(deleteText(localized("Type")), prompt));
  auto* id = new PlainLabel(deleteText(app_.id), prompt);
  id->setObjectName(QStringLiteral("delete-app-id"));
  id->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical))));
  promptRow->addWidget(id);
  promptRow->addWidget(new PlainLabel(deleteText(localized("to confirm:")), prompt));
  promptRow->addStretch();
  confirmBox->addWidget(prompt);
  field_ = new QLineEdit(body);
  field_->setObjectName(QStringLiteral("delete-app-type-to-confirm"));
  field_->setPlaceholderText(deleteText(app_.id));
  QFont mono = Theme::codeValueFont();
  field_->setFont(mono);
  connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { performDelete(); });
  confirmBox->addWidget(field_);
  body_->addLayout(confirmBox);
  column->addWidget(body);
  column->addWidget(deleteDivider(this));

  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(18, 12, 18, 12);
  footer->addStretch();
  cancel_ = new QPushButton(deleteText(localized("Cancel")), this);
  cancel_->setObjectName(QStringLiteral("sheet-cancel"));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  footer->addWidget(cancel_);
  confirm_ = new QPushButton(deleteText(localized("Delete App")), this);
  confirm_->setObjectName(QStringLiteral("delete-app-confirm"));
  confirm_->setAccessibleName(deleteText(localized("Delete App")));
  Theme::styleButton(confirm_, Theme::ButtonKind::destructive);
  // Keeps the width of the wider title while the label changes.
  const QFontMetrics metrics(confirm_->font());
  confirm_->setMinimumWidth(std::max(metrics.horizontalAdvance(deleteText(localized("Moving to Trash…"))),
                                     metrics.horizontalAdvance(deleteText(localized("Delete App")))) + 40);
  confirm_->setAutoDefault(false);
  connect(confirm_, &QPushButton::clicked, this, [this] { performDelete(); });
  footer->addWidget(confirm_);
  column->addLayout(footer);
  refresh();
  field_->setFocus();
}

void DeleteAppSheet::refresh() {
  const bool matches = field_->text().toStdString() == app_.id;
  confirm_->setEnabled(canConfirm(field_->text().toStdString(), app_.id, pending_));
  confirm_->setText(deleteText(pending_ ? localized("Moving to Trash…") : localized("Delete App")));
  field_->setEnabled(!pending_);
  cancel_->setEnabled(!pending_);
  field_->setStyleSheet(matches ? QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; }")
                                      .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::positive)))
                                : QString());
}

void DeleteAppSheet::showError(const std::optional<std::string>& error) {
  if (error_) {
    error_->hide();
    error_->deleteLater();
    error_ = nullptr;
  }
  if (!error) return;
  error_ = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical,
                            localized("Couldn't move the app to the Trash."), *error, nullptr, this);
  error_->setObjectName(QStringLiteral("delete-app-error"));
  body_->addWidget(error_);
}

void DeleteAppSheet::performDelete() {
  const std::string typed = field_->text().toStdString();
  if (!canConfirm(typed, app_.id, pending_)) return;
  pending_ = true;
  showError(std::nullopt);
  refresh();
  OffGuiRunner::shared().run<DeleteOutcome>(
      this, "delete",
      [services = context_.services, id = app_.id, path = app_.path, typed](std::stop_token) {
        DeleteOutcome outcome;
        try {
          outcome.trashedPath = services->deleteApp(id, path, typed).trashedPath;
        } catch (const PortfolioDelete::DeleteError& error) {
          outcome.error = error.detail();
        } catch (const std::exception& error) {
          outcome.error = std::string(error.what());
        }
        return outcome;
      },
      [this](DeleteOutcome outcome) {
        pending_ = false;
        if (outcome.error) {
          showError(outcome.error);
          refresh();
          return;
        }
        finished(outcome.trashedPath);
      });
}

void DeleteAppSheet::finished(const std::optional<std::string>& trashedPath) {
  const auto navigation = context_.navigation;
  const auto toasts = context_.toasts;
  const AppSummary app = app_;
  accept();
  if (navigation && navigation->route() == NavigationModel::Route::app(app.id)) {
    navigation->setRoute(NavigationModel::Route::of(NavigationModel::Route::Kind::portfolio));
  }
  if (toasts) {
    toasts->show(ToastTone::ok, localized("Moved ") + app.name + localized(" to the Trash"), trashedPath.value_or(app.path));
  }
}

void DeleteAppSheet::reject() {
  if (pending_) return;  // Escape, Cancel and the close button wait for the move
  QDialog::reject();
}

void DeleteAppSheet::closeEvent(QCloseEvent* event) {
  if (pending_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace tw
