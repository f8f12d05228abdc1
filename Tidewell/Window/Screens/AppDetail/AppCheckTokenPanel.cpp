#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppCheckTokenPanel.hpp"

#include <QApplication>
#include <map>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Screens/AppDetail/ConsoleLinks.hpp"

namespace tw {

namespace {

QString panelText(const std::string& value) { return QString::fromStdString(value); }

std::string panelCapitalized(std::string value) {
  if (!value.empty()) value[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
  return value;
}

}  // namespace

std::string AppCheckTokenPanel::title(const AppCheckScanState& state) {
  const auto device = state.scannedDeviceName ? state.scannedDeviceName : state.selectedDeviceName;
  if (device) return localized("App Check debug token · ") + *device;
  return localized("App Check debug token");
}

std::optional<std::pair<std::string, Theme::Tone>> AppCheckTokenPanel::resultBadge(const AppCheckScanState& state) {
  if (!state.done || state.errorMessage) return std::nullopt;
  if (state.tokens.empty()) return std::make_pair(panelCapitalized(localized("not found")), Theme::Tone::caution);
  return std::make_pair(localizedFormat("%lld found", {static_cast<long long>(state.tokens.size())}),
                        Theme::Tone::positive);
}

std::string AppCheckTokenPanel::consoleURL(const std::optional<std::string>& firebaseProjectId) {
  // The id comes from the project's files; only a well-formed one becomes part of the address.
  if (firebaseProjectId && ConsoleLinks::isFirebaseProjectId(*firebaseProjectId)) {
    return std::string(consoleBase) + "/project/" + *firebaseProjectId + "/appcheck";
  }
  return std::string(consoleBase) + "/";
}

AppCheckTokenPanel::AppCheckTokenPanel(AppCheckScanSource& source, QWidget* parent)
    : QWidget(parent), source_(source) {
  setObjectName(QStringLiteral("run-token-panel"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(24, 12, 24, 12);
  layout_->setSpacing(12);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  observer_ = source_.addScanObserver([this] { render(); });
  render();
}

AppCheckTokenPanel::~AppCheckTokenPanel() { source_.removeScanObserver(observer_); }

void AppCheckTokenPanel::render() {
  const AppCheckScanState state = source_.scanState();
  if (rendered_ && state == shown_) return;
  rendered_ = true;
  // Rows keep their copied state while their token stays: keep the old rows by token.
  std::map<std::string, QWidget*> rows;
  for (QWidget* row : findChildren<QWidget*>(QStringLiteral("run-token-row"), Qt::FindDirectChildrenOnly)) {
    rows[row->property("token").toString().toStdString()] = row;
  }
  while (auto* item = layout_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      if (widget->objectName() != QStringLiteral("run-token-row")) widget->deleteLater();
    }
    delete item;
  }
  shown_ = state;

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(8);
  auto* heading = new CardTitle(title(state), "checkmark.shield.fill", QColor(255, 149, 0), std::nullopt, header);
  heading->setObjectName(QStringLiteral("run-token-title"));
  headerRow->addWidget(heading);
  if (const auto badge = resultBadge(state)) {
    auto* result = new StatusBadge(panelText(badge->first), badge->second, std::nullopt, header);
    result->setObjectName(QStringLiteral("run-token-result"));
    headerRow->addWidget(result);
  }
  if (state.errorMessage) {
    auto* error = new StatusBadge(panelText(panelCapitalized(localized("error"))), Theme::Tone::critical, std::nullopt, header);
    error->setObjectName(QStringLiteral("run-token-error"));
    headerRow->addWidget(error);
  }
  if (state.inFlight && !state.done) {
    auto* scanning = new StatusBadge(panelText(panelCapitalized(localized("scanning…"))), Theme::Tone::info, std::nullopt, header);
    scanning->setObjectName(QStringLiteral("run-token-scanning"));
    headerRow->addWidget(scanning);
  }
  headerRow->addStretch(1);
  auto* close = new QPushButton(panelText(localized("Close")), header);
  close->setObjectName(QStringLiteral("run-close-token"));
  connect(close, &QPushButton::clicked, this, [this] { source_.closeTokenPanel(); });
  headerRow->addWidget(close);
  layout_->addWidget(header);

  for (const auto& token : state.tokens) {
    auto found = rows.find(token);
    QWidget* row = found != rows.end() ? found->second : tokenRow(token, state.firebaseProjectId);
    if (found != rows.end()) rows.erase(found);
    layout_->addWidget(row);
  }
  for (auto& [token, row] : rows) {
    row->setObjectName(QString());  // gone: never found again before its deletion
    row->deleteLater();
  }

  if (state.errorMessage) {
    auto* notice = new InlineNotice("xmark.octagon.fill", Theme::Tone::critical, *state.errorMessage, std::nullopt,
                                    nullptr, this);
    notice->setObjectName(QStringLiteral("run-token-error-notice"));
    layout_->addWidget(notice);
  }
  if (!state.logLines.empty()) {
    auto* log = new QPlainTextEdit(this);
    log->setObjectName(QStringLiteral("run-token-log"));
    log->setReadOnly(true);
    log->setMaximumHeight(120);
    QString joined;
    for (const auto& line : state.logLines) {
      if (!joined.isEmpty()) joined += QLatin1Char('\n');
      joined += panelText(line);
    }
    log->setPlainText(joined);
    QFont mono(QStringLiteral("monospace"));
    mono.setPointSize(9);
    log->setFont(mono);
    layout_->addWidget(log);
  }
}

QWidget* AppCheckTokenPanel::tokenRow(const std::string& token, const std::optional<std::string>& projectId) {
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("run-token-row"));
  row->setProperty("token", panelText(token));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* value = new PlainLabel(panelText(token), row);
  value->setObjectName(QStringLiteral("run-token-value"));
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value->setStyleSheet(QStringLiteral("font-family: monospace; font-weight: bold; color: #34c759; padding: 4px 12px; "
                                      "border-radius: 6px; background: rgba(127,127,127,0.08);"));
  layout->addWidget(value);
  auto* copy = new QPushButton(symbolIcon("doc.on.doc"), panelText(localized("Copy")), row);
  copy->setObjectName(QStringLiteral("run-copy-token"));
  // Each press starts its own reset, so the label returns 1.5 s after the oldest running one.
  connect(copy, &QPushButton::clicked, row, [copy, token] {
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(panelText(token));
    copy->setText(panelText(localized("Copied")));
    copy->setIcon(symbolIcon("checkmark"));
    QTimer::singleShot(copiedResetMs, copy, [copy] {
      copy->setText(panelText(localized("Copy")));
      copy->setIcon(symbolIcon("doc.on.doc"));
    });
  });
  layout->addWidget(copy);
  const std::string url = consoleURL(projectId);
  if (OpenIn::isWebAddress(url)) {
    auto* link = new QPushButton(panelText(localized("Firebase Console → App Check → Manage debug tokens")), row);
    link->setObjectName(QStringLiteral("run-token-console-link"));
    link->setFlat(true);
    link->setProperty("url", panelText(url));
    // The browser may not start; the address stays on the button's tooltip to copy.
    connect(link, &QPushButton::clicked, row, [url] { openWebPageInBackground(url); });
    link->setToolTip(plainToolTip(url));
    layout->addWidget(link);
  }
  layout->addStretch(1);
  return row;
}

}  // namespace tw
