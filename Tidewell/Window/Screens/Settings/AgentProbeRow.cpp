#include "Tidewell/Window/Screens/Settings/AgentProbeRow.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonShapes.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"

namespace tw {

namespace {

QColor statusColor(const std::string& status) {
  if (status == "ok") return Theme::toneColor(Theme::Tone::positive);
  if (status == "warn") return Theme::toneColor(Theme::Tone::caution);
  if (status == "fail") return Theme::toneColor(Theme::Tone::critical);
  return Theme::secondaryText();
}

// The second bar is a share of the row's width, so it follows resizes.
class FractionBar final : public QWidget {
 public:
  FractionBar(double fraction, QWidget* parent) : QWidget(parent), fraction_(fraction) {
    bar_ = makeSkeletonBar(10, 9, this);
    setFixedHeight(14);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    bar_->setGeometry(0, 2, static_cast<int>(event->size().width() * fraction_), 9);
  }

 private:
  double fraction_;
  QWidget* bar_;
};

}  // namespace

const char* AgentProbeRow::symbolFor(const std::string& status) {
  if (status == "ok") return "checkmark.circle.fill";
  if (status == "warn") return "exclamationmark.circle.fill";
  if (status == "fail") return "xmark.octagon.fill";
  return "circle.dashed";
}

QString AgentProbeRow::spokenWord(const std::string& status) {
  if (status == "ok") return settingsText("OK");
  if (status == "warn") return settingsText("warning");
  if (status == "fail") return settingsText("failed");
  return QString::fromStdString(status);
}

AgentProbeRow::AgentProbeRow(const DoctorProbe& probe, QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromStdString("agent-access-probe-" + AXID::slug(probe.id)));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* icon = new QLabel(this);
  icon->setObjectName("agent-access-probe-icon");
  icon->setProperty("symbol", QString::fromLatin1(symbolFor(probe.status)));
  icon->setPixmap(Theme::tintedSymbol(symbolFor(probe.status), statusColor(probe.status), 14));
  line->addWidget(icon, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* texts = new QWidget(this);
  texts->setObjectName("agent-access-probe-text");
  texts->setAccessibleName(QString::fromStdString(probe.label) + QStringLiteral(": ") + spokenWord(probe.status));
  auto* textColumn = new QVBoxLayout(texts);
  textColumn->setContentsMargins(0, 0, 0, 0);
  textColumn->setSpacing(2);
  auto* label = new PlainLabel(QString::fromStdString(probe.label), texts);
  label->setFont(Theme::rowTitleFont());
  textColumn->addWidget(label);
  if (!probe.detail.empty()) {
    auto* detail = new PlainLabel(QString::fromStdString(probe.detail), texts);
    detail->setObjectName("agent-access-probe-detail");
    detail->setFont(Theme::calloutFont());
    detail->setForegroundRole(QPalette::PlaceholderText);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textColumn->addWidget(detail);
  }
  column->addWidget(texts);
  if (probe.fixCommand)
    column->addWidget(new CommandRow(settingsText("Fix"), *probe.fixCommand,
                                     QString::fromStdString("agent-access-fix-" + AXID::slug(probe.id)), this));
  line->addLayout(column, 1);
}

CommandRow::CommandRow(const QString& title, const std::string& command, const QString& axid, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* caption = new PlainLabel(title, this);
  caption->setFont(Theme::calloutFont());
  caption->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(caption);
  auto* panel = new TintedPanel(std::nullopt, 8, this);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* text = new PlainLabel(QString::fromStdString(command), panel);
  text->setObjectName("agent-access-command");
  text->setFont(Theme::fixedPitchFont());
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  line->addWidget(text, 1);
  auto* copy = new QToolButton(panel);
  copy->setObjectName(axid);
  copy->setIcon(symbolIcon("doc.on.doc"));
  copy->setAutoRaise(true);
  copy->setToolTip(plainToolTip(settingsText("Copy")));
  copy->setAccessibleName(settingsText("Copy ") + title + settingsText(" command"));
  connect(copy, &QToolButton::clicked, this, [command] {
    QGuiApplication::clipboard()->setText(QString::fromStdString(command));
  });
  line->addWidget(copy, 0, Qt::AlignTop);
  panel->content()->addLayout(line);
  column->addWidget(panel);
}

int AgentProbeRowSkeleton::firstBarWidth(int index) { return 100 + ((index * 3) % 5) * 22; }

double AgentProbeRowSkeleton::secondBarFraction(int index) {
  return SkeletonShapes::rowTitleWidth(index);
}

AgentProbeRowSkeleton::AgentProbeRowSkeleton(int index, QWidget* parent) : QWidget(parent) {
  setObjectName("agent-access-probe-skeleton");
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* badge = makeSkeletonBadge(13, 3, this);
  line->addWidget(badge, 0, Qt::AlignTop);
  auto* bars = new QVBoxLayout;
  bars->setSpacing(5);
  bars->setContentsMargins(0, 2, 0, 0);
  auto* first = makeSkeletonBar(firstBarWidth(index), 11, this);
  bars->addWidget(first);
  bars->addWidget(new FractionBar(secondBarFraction(index), this));
  line->addLayout(bars, 1);
  applySkeletonLook(this, settingsText("Checking agent access"));
}

}  // namespace tw
