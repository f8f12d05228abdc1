#include "Tidewell/Window/Screens/Insights/CrashDetailModal.hpp"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/CrashSectionModel.hpp"
#include "Tidewell/Window/Screens/Insights/CrashSectionView.hpp"

namespace tw {

namespace {

QFont crashDetailMono(double points) {
  QFont font = Theme::fixedPitchFont();
  font.setPointSizeF(points);
  return font;
}

QLabel* crashDetailText(const std::string& text, const QFont& font, const QColor& colour, QWidget* parent, const char* name = "") {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

}  // namespace

std::string CrashDetailModal::signature(const CrashItem& crash) { return crash.issueId + "  " + crash.title; }

HandoffService::Request CrashDetailModal::fixRequest(const CrashItem& crash, const std::optional<std::string>& firebaseProjectId,
                                                     const std::optional<std::string>& currentVersion,
                                                     const std::string& appId) {
  HandoffService::Request request;
  request.appId = appId;
  request.portfolio = false;
  request.feature = fixFeature;
  request.params["crash"] = crash.toJSON();
  if (firebaseProjectId) request.params["firebaseProjectId"] = JSONValue(*firebaseProjectId);
  if (currentVersion) request.params["currentVersion"] = JSONValue(*currentVersion);
  request.inject = true;
  request.openPanel = true;
  request.restart = false;
  request.evict = true;
  return request;
}

CrashDetailModal::CrashDetailModal(std::shared_ptr<CrashSectionModel> model, CrashItem crash, InsightCardEnv env, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), crash_(std::move(crash)), env_(std::move(env)) {
  setObjectName(QStringLiteral("analytics-crash-detail"));
  setWindowTitle(QString::fromStdString(crash_.title));
  setModal(true);
  setFixedWidth(560);
  setMaximumHeight(560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addWidget(makeCrashPlatformPill(crash_.platform, this), 0, Qt::AlignVCenter);
  auto* title = crashDetailText(crash_.title, Theme::metricSmallFont(), palette().color(QPalette::WindowText), this,
                                "analytics-crash-detail-title");
  header->addWidget(title, 1, Qt::AlignVCenter);
  header->addWidget(new CloseButton([this] { reject(); }, std::nullopt, this), 0, Qt::AlignVCenter);
  column->addLayout(header);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  if (crash_.subtitle)
    rows->addWidget(crashDetailText(*crash_.subtitle, crashDetailMono(9), Theme::secondaryText(), body, "analytics-crash-subtitle"));
  if (crash_.topSymbol) {
    std::string frame = *crash_.topSymbol + "\n" + crash_.topFile.value_or("");
    if (crash_.topLine) frame += ":" + std::to_string(*crash_.topLine);
    auto* top = crashDetailText(frame, crashDetailMono(9), palette().color(QPalette::WindowText), body, "analytics-crash-frame");
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05f);
    top->setStyleSheet(top->styleSheet() + QStringLiteral("background: %1; padding: 8px;").arg(Theme::cssColor(fill)));
    rows->addWidget(top);
  }
  auto* facts = new QGridLayout();
  facts->setHorizontalSpacing(12);
  facts->setVerticalSpacing(4);
  facts->setColumnMinimumWidth(0, 110);
  const std::pair<const char*, std::string> entries[] = {
      {"events", QLocale().toString(static_cast<qlonglong>(crash_.eventCount)).toStdString()},
      {"users", QLocale().toString(static_cast<qlonglong>(crash_.userCount)).toStdString()},
      {"version", crash_.version.value_or("—")},
      {"error type", crash_.errorType.value_or("—")},
      {"first seen", crashTimestampText(crash_.firstAt)},
      {"latest", crashTimestampText(crash_.latestAt)},
      {"issue id", crash_.issueId},
  };
  int row = 0;
  for (const auto& [label, value] : entries) {
    auto* name = crashDetailText(QString::fromStdString(localized(label)).toUpper().toStdString(), Theme::captionFont(),
                                 Theme::tertiaryText(), body);
    name->setFixedWidth(110);
    facts->addWidget(name, row, 0);
    auto* shown = crashDetailText(value, crashDetailMono(9), palette().color(QPalette::WindowText), body);
    shown->setObjectName(QStringLiteral("analytics-crash-fact-") + QString::fromLatin1(label).replace(' ', '-'));
    facts->addWidget(shown, row, 1);
    ++row;
  }
  rows->addLayout(facts);

  auto* actions = new QHBoxLayout();
  actions->setSpacing(8);
  copy_ = new QPushButton(symbolIcon("doc.on.doc"), QString(), body);
  copy_->setObjectName(QStringLiteral("analytics-crash-copy-signature"));
  copy_->setFont(Theme::captionFont());
  connect(copy_, &QPushButton::clicked, this, [this] { copySignature(); });
  actions->addWidget(copy_);
  fix_ = new QPushButton(symbolIcon("sparkles"), QString(), body);
  fix_->setObjectName(QStringLiteral("analytics-crash-fix"));
  fix_->setFont(Theme::captionFont());
  connect(fix_, &QPushButton::clicked, this, [this] { fix(); });
  actions->addWidget(fix_);
  actions->addStretch(1);
  rows->addLayout(actions);
  fixError_ = crashDetailText("", Theme::calloutFont(), Theme::toneColor(Theme::Tone::critical), body, "analytics-crash-fix-error");
  rows->addWidget(fixError_);
  auto* signatureLine = crashDetailText(signature(crash_), crashDetailMono(10.5), Theme::tertiaryText(), body,
                                        "analytics-crash-signature");
  QColor border = Theme::secondaryText();
  border.setAlphaF(0.3f);
  signatureLine->setStyleSheet(signatureLine->styleSheet() +
                               QStringLiteral("border: 1px solid %1; border-radius: 3px; padding: 6px;").arg(Theme::cssColor(border)));
  signatureLine->setAccessibleName(QString::fromStdString(localized("crash signature")));
  rows->addWidget(signatureLine);
  rows->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  setCopied(false);
  setFixState({});
}

void CrashDetailModal::setCopied(bool copied) {
  copied_ = copied;
  copy_->setText(QString::fromStdString(localized(copied ? "copied" : "copy crash signature")));
}

void CrashDetailModal::copySignature() {
  QApplication::clipboard()->setText(QString::fromStdString(signature(crash_)));
  setCopied(true);
  // Every press ends its own confirmation; the first to end clears it.
  QTimer::singleShot(copiedMs, this, [this] { setCopied(false); });
}

void CrashDetailModal::setFixState(FixState state) {
  fixState_ = std::move(state);
  const std::string agent = model_->agentName();
  using Kind = FixState::Kind;
  std::string label = localized("fix with ") + agent;
  if (fixState_.kind == Kind::staging) label = localized("staging crash…");
  if (fixState_.kind == Kind::sent) label = localized("sent — see ") + agent + localized(" panel");
  fix_->setText(QString::fromStdString(label));
  fix_->setEnabled(fixState_.kind != Kind::staging);
  fixError_->setText(QString::fromStdString(fixState_.message));
  fixError_->setVisible(fixState_.kind == Kind::error);
}

void CrashDetailModal::fix() {
  if (fixState_.kind == FixState::Kind::staging) return;
  setFixState({FixState::Kind::staging, {}});
  const auto& data = model_->data();
  HandoffService::Request request = fixRequest(crash_, data ? data->firebaseProjectId : std::nullopt,
                                               data ? data->currentVersion : std::nullopt, model_->app().id);
  const AppSummary app = model_->app();
  QPointer<CrashDetailModal> self(this);
  auto start = model_->deps().startHandoff;
  auto toastOk = model_->deps().toastOk;
  // The hand-off goes on when the sheet closes; only the sheet's own state needs it alive.
  model_->offGui([self, start, toastOk, request, app](std::stop_token) -> std::function<void()> {
    struct Outcome {
      std::optional<HandoffService::Agent> agent;
      bool declined = false;
      std::string error;
    };
    Outcome outcome;
    try {
      if (!start) throw std::runtime_error(localized("Hand-offs are not available."));
      outcome.agent = start(request, app, std::filesystem::path(app.path)).agent;
    } catch (const AppServices::HandoffTakeoverDeclined&) {
      outcome.declined = true;
    } catch (const std::exception& error) {
      outcome.error = error.what();
    }
    return [self, toastOk, outcome] {
      if (outcome.agent && toastOk)
        toastOk(localized("Crash handed off to ") + (*outcome.agent == HandoffService::Agent::codex ? "Codex" : "Claude"));
      if (!self) return;
      if (outcome.agent) {
        self->setFixState({FixState::Kind::sent, {}});
        const std::uint64_t generation = ++self->sentGeneration_;
        QTimer::singleShot(sentMs, self, [self, generation] {
          if (self && self->sentGeneration_ == generation && self->fixState_.kind == FixState::Kind::sent) self->setFixState({});
        });
      } else if (outcome.declined) {
        self->setFixState({});
      } else {
        self->setFixState({FixState::Kind::error, outcome.error});
      }
    };
  });
}

}  // namespace tw
