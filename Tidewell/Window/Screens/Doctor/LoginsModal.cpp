#include "Tidewell/Window/Screens/Doctor/LoginsModal.hpp"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginStatusMonitor.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginTexts.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginsLook.hpp"

namespace tw {

namespace {

QString modalQText(const std::string& value) { return QString::fromStdString(value); }

QString modalColourStyle(const QColor& colour) { return QStringLiteral("color: %1;").arg(Theme::cssColor(colour)); }

QColor modalWithAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

PlainLabel* modalLine(const std::string& value, const QFont& font, const QColor& colour, QWidget* parent,
                 bool selectable = true, bool wraps = true) {
  auto* label = new PlainLabel(modalQText(value), parent);
  label->setFont(font);
  label->setStyleSheet(modalColourStyle(colour));
  label->setWordWrap(wraps);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// A row's card: a faint fill with a bar of the state colour along its leading edge.
class LoginRowFrame final : public QWidget {
 public:
  LoginRowFrame(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 3, 3);
    painter.setClipPath(clip);
    painter.fillRect(rect(), modalWithAlpha(palette().color(QPalette::WindowText), 0.04));
    painter.fillRect(QRect(0, 0, 3, height()), colour_);
  }

 private:
  QColor colour_;
};

// The state word in upper case on a capsule of the state colour.
QLabel* stateBadge(LoginState state, QWidget* parent) {
  const QColor colour = loginStateColour(state);
  QColor foreground = colour;
  if (state == LoginState::unverified) foreground = modalWithAlpha(parent->palette().color(QPalette::WindowText), 0.7);
  if (state == LoginState::notSetUp) foreground = Theme::secondaryText();
  auto* badge = new PlainLabel(modalQText(loginStateLabel(state)).toUpper(), parent);
  badge->setObjectName(QStringLiteral("logins-row-badge"));
  QFont font = Theme::captionFont();
  font.setBold(true);
  badge->setFont(font);
  badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 2px 6px;")
                           .arg(Theme::cssColor(foreground),
                                Theme::cssColor(modalWithAlpha(colour, state == LoginState::notSetUp ? 0.06 : 0.12))));
  return badge;
}

}  // namespace

LoginsModalView::LoginsModalView(LoginStatusMonitor& monitor, std::function<void()> dismiss,
                                 std::function<Instant()> now, QWidget* parent, WindowScheduler scheduler)
    : QWidget(parent), monitor_(monitor), dismiss_(std::move(dismiss)), now_(std::move(now)),
      scheduler_(std::move(scheduler)) {
  setObjectName(QStringLiteral("logins-modal"));
  if (!scheduler_) {
    scheduler_ = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      QTimer::singleShot(delay, this, std::move(task));
    };
  }
  setFixedWidth(760);
  setMinimumHeight(360);
  setMaximumHeight(640);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);

  auto* header = new QHBoxLayout();
  header->setSpacing(10);
  auto* title = new PlainLabel(modalQText(localized("Logins")), this);
  title->setFont(Theme::sectionTitleFont());
  header->addWidget(title);
  checked_ = modalLine("", Theme::calloutFont(), Theme::tertiaryText(), this, false, false);
  checked_->setObjectName(QStringLiteral("logins-modal-checked"));
  header->addWidget(checked_);
  header->addStretch(1);
  recheck_ = new QPushButton(this);
  recheck_->setObjectName(QStringLiteral("logins-modal-recheck"));
  recheck_->setIcon(symbolIcon("arrow.clockwise"));
  Theme::styleButton(recheck_, Theme::ButtonKind::secondary);
  connect(recheck_, &QPushButton::clicked, this, [this] { monitor_.check(false); });
  header->addWidget(recheck_);
  header->addWidget(new CloseButton([this] { if (dismiss_) dismiss_(); }, std::nullopt, this));
  column->addLayout(header);

  auto* explanation = modalLine(localized("Every account Tidewell signs in to — including the ones its MCP tools use. Renewal "
                                     "shortcuts open Terminal (nothing runs until you press Enter) or the provider's "
                                     "page; Tidewell re-checks when you come back."),
                           Theme::captionFont(), Theme::secondaryText(), this, false);
  explanation->setObjectName(QStringLiteral("logins-modal-explanation"));
  column->addWidget(explanation);

  content_ = new QStackedWidget(this);
  auto* waiting = new QWidget(content_);
  waiting->setObjectName(QStringLiteral("logins-modal-progress"));
  waiting->setMinimumHeight(120);
  auto* waitingColumn = new QVBoxLayout(waiting);
  auto* bar = new QProgressBar(waiting);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  waitingColumn->addWidget(bar);
  waitingColumn->addWidget(modalLine(localized("Checking logins…"), Theme::calloutFont(), Theme::secondaryText(), waiting, false));
  waitingColumn->addStretch(1);
  content_->addWidget(waiting);
  auto* scroll = new QScrollArea(content_);
  scroll->setObjectName(QStringLiteral("logins-modal-list"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_ = new QWidget(scroll);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(8);
  scroll->setWidget(list_);
  content_->addWidget(scroll);
  column->addWidget(content_, 1);

  checkedTimer_ = new QTimer(this);
  checkedTimer_->setInterval(30'000);
  connect(checkedTimer_, &QTimer::timeout, this, [this] { renderChecked(); });
  checkedTimer_->start();
  observer_ = monitor_.addObserver([this] {
    renderRunning();
    renderReport();
  });
  renderRunning();
  renderReport();
}

LoginsModalView::~LoginsModalView() { monitor_.removeObserver(observer_); }

void LoginsModalView::renderRunning() {
  const bool running = monitor_.running();
  recheck_->setText(modalQText(running ? localized("Checking…") : localized("Re-check")));
  recheck_->setEnabled(!running);
}

void LoginsModalView::renderChecked() {
  const auto& report = monitor_.report();
  checked_->setVisible(report.has_value());
  if (!report) return;
  checked_->setText(modalQText(localized("checked ") + TWFormatters::shortAgo(report->checkedAt, now_()) + " · " +
                         localizedFormat("%lld to renew", {static_cast<long long>(report->renewCount())}) + " · " +
                         localizedFormat("%lld expiring", {static_cast<long long>(report->expiringCount())})));
}

void LoginsModalView::renderReport() {
  renderChecked();
  const auto& report = monitor_.report();
  content_->setCurrentIndex(report ? 1 : 0);
  while (auto* child = listLayout_->takeAt(0)) {
    delete child->widget();
    delete child;
  }
  if (!report) return;
  const Instant now = now_();
  for (const LoginItem& item : orderedLogins(report->items)) {
    const QColor colour = loginStateColour(item.state);
    const std::string slug = AXID::slug(item.id);
    auto* row = new LoginRowFrame(colour, list_);
    row->setObjectName(modalQText("logins-row-" + slug));
    row->setAccessibleName(modalQText(item.label + ", " + loginStateLabel(item.state)));
    auto* parts = new QVBoxLayout(row);
    parts->setContentsMargins(13, 10, 10, 10);
    parts->setSpacing(5);

    auto* titleLine = new QHBoxLayout();
    titleLine->setSpacing(6);
    titleLine->addWidget(new LoginDot(colour, 8, row));
    auto* label = modalLine(item.label, Theme::calloutFont(), palette().color(QPalette::WindowText), row, false, false);
    QFont strong = Theme::calloutFont();
    strong.setWeight(QFont::DemiBold);
    label->setFont(strong);
    titleLine->addWidget(label);
    auto* provider = modalLine(item.provider, Theme::captionFont(), Theme::tertiaryText(), row, false, false);
    provider->setStyleSheet(provider->styleSheet() +
                            QStringLiteral(" border: 1px solid %1; border-radius: 7px; padding: 1px 6px;")
                                .arg(Theme::cssColor(modalWithAlpha(Theme::secondaryText(), 0.3))));
    titleLine->addWidget(provider);
    titleLine->addStretch(1);
    titleLine->addWidget(stateBadge(item.state, row));
    parts->addLayout(titleLine);

    auto* summary = modalLine(item.summary, Theme::calloutFont(), palette().color(QPalette::WindowText), row);
    summary->setObjectName(QStringLiteral("logins-row-summary"));
    parts->addWidget(summary);
    if (const auto expiry = loginExpiryText(item, now)) {
      const bool coloured = (item.state == LoginState::expiring || item.state == LoginState::renew) &&
                            (item.expiry == LoginExpiryKind::exact || item.expiry == LoginExpiryKind::estimated);
      const QColor expiryColour = coloured ? colour : Theme::secondaryText();
      auto* expiryRow = new QHBoxLayout();
      expiryRow->setSpacing(4);
      auto* calendar = new QLabel(row);
      calendar->setPixmap(Theme::tintedSymbol("calendar", expiryColour, 12));
      expiryRow->addWidget(calendar);
      auto* expiryText = modalLine(*expiry, Theme::calloutFont(), expiryColour, row, false);
      expiryText->setObjectName(QStringLiteral("logins-row-expiry"));
      expiryRow->addWidget(expiryText, 1);
      parts->addLayout(expiryRow);
    }
    if (item.account) {
      auto* account = modalLine(*item.account, Theme::calloutFont(), Theme::secondaryText(), row, true, false);
      account->setObjectName(QStringLiteral("logins-row-account"));
      parts->addWidget(account);
    }
    std::string users;
    for (const auto& user : item.usedBy) users += (users.empty() ? "" : " · ") + user;
    auto* usedBy = modalLine(localized("Used by: ") + users, Theme::calloutFont(), Theme::tertiaryText(), row, false);
    usedBy->setObjectName(QStringLiteral("logins-row-used-by"));
    parts->addWidget(usedBy);
    if (item.detail && !item.detail->empty()) {
      auto* detail = modalLine(*item.detail, Theme::captionFont(), Theme::secondaryText(), row);
      detail->setObjectName(QStringLiteral("logins-row-detail"));
      parts->addWidget(detail);
    }
    if (!item.actions.empty()) {
      const LoginAction* command = nullptr;
      for (const auto& action : item.actions)
        if (action.kind == LoginAction::Kind::terminal) {
          command = &action;
          break;
        }
      if (command) {
        auto* box = modalLine(command->value, Theme::codeValueFont(), Theme::secondaryText(), row);
        box->setObjectName(modalQText("logins-command-" + slug));
        box->setMaximumHeight(box->fontMetrics().lineSpacing() * 3 + 12);
        box->setStyleSheet(box->styleSheet() + QStringLiteral(" background: %1; border-radius: 3px; padding: 6px;")
                                                   .arg(Theme::cssColor(Theme::panelFill())));
        parts->addWidget(box);
      }
      auto* buttons = new QHBoxLayout();
      buttons->setSpacing(8);
      const bool urgent = item.state == LoginState::expiring || item.state == LoginState::renew;
      for (std::size_t n = 0; n < item.actions.size(); ++n) {
        const LoginAction& action = item.actions[n];
        const bool terminal = action.kind == LoginAction::Kind::terminal;
        auto* button = new QPushButton(modalQText(terminal ? action.label + "…" : action.label), row);
        button->setObjectName(modalQText(AXID::loginsAction(item.id, static_cast<std::int64_t>(n))));
        button->setIcon(symbolIcon(terminal ? "terminal" : "safari"));
        button->setToolTip(plainToolTip(terminal ? localized("Opens Terminal with this command; press Enter to run it")
                                                 : action.value));
        Theme::styleButton(button, urgent && n == 0 ? Theme::ButtonKind::primary : Theme::ButtonKind::secondary);
        connect(button, &QPushButton::clicked, this, [this, action, item] { monitor_.runAction(action, item); });
        buttons->addWidget(button);
      }
      if (command) {
        auto* copy = new QPushButton(row);
        copy->setObjectName(modalQText("logins-copy-" + slug));
        copy->setProperty("loginID", modalQText(item.id));
        Theme::styleButton(copy, Theme::ButtonKind::secondary);
        connect(copy, &QPushButton::clicked, this,
                [this, value = command->value, id = item.id] { copyCommand(value, id); });
        buttons->addWidget(copy);
      }
      buttons->addStretch(1);
      parts->addLayout(buttons);
    }
    listLayout_->addWidget(row);
  }
  listLayout_->addStretch(1);
  renderCopied();
}

void LoginsModalView::renderCopied() {
  for (auto* button : list_->findChildren<QPushButton*>()) {
    const QVariant id = button->property("loginID");
    if (!id.isValid()) continue;
    const bool copied = copiedID_ && modalQText(*copiedID_) == id.toString();
    button->setText(modalQText(copied ? localized("Copied") : localized("Copy command")));
  }
}

void LoginsModalView::copyCommand(const std::string& command, const std::string& itemID) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(modalQText(command));
  copiedID_ = itemID;
  renderCopied();
  scheduler_(std::chrono::milliseconds(copiedMs), [this, itemID] {
    if (copiedID_ != itemID) return;  // a later copy keeps its own feedback
    copiedID_.reset();
    renderCopied();
  });
}

LoginsModalPresenter::LoginsModalPresenter(LoginStatusMonitor& monitor, std::function<Instant()> now, QWidget* window)
    : QObject(window), monitor_(monitor), now_(std::move(now)), window_(window) {
  observer_ = monitor_.addObserver([this] { follow(); });
  follow();
}

LoginsModalPresenter::~LoginsModalPresenter() {
  monitor_.removeObserver(observer_);
  if (dialog_) dialog_->deleteLater();
}

void LoginsModalPresenter::follow() {
  if (!monitor_.modalOpen()) {
    if (dialog_) dialog_->close();
    return;
  }
  if (dialog_ || !window_) return;
  auto* dialog = new QDialog(window_->window());
  dialog->setObjectName(QStringLiteral("logins-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(QString::fromStdString(localized("Logins")));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new LoginsModalView(monitor_, [dialog] { dialog->accept(); }, now_, dialog));
  connect(dialog, &QDialog::finished, this, [this] { monitor_.setModalOpen(false); });
  dialog_ = dialog;
  dialog->open();
}

}  // namespace tw
