#include "Tidewell/Window/Screens/Insights/InsightCardParts.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

QFrame* makeInsightCard(const char* identifier, QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(QString::fromLatin1(identifier));
  auto* column = new QVBoxLayout(card);
  column->setSpacing(12);
  Theme::applyCardLook(card, 14);
  return card;
}

QVBoxLayout* insightCardColumn(QFrame* card) { return static_cast<QVBoxLayout*>(card->layout()); }

QWidget* makeInsightHeader(const std::string& title, const char* systemImage, const QColor& tint, QWidget* controls,
                           QWidget* parent) {
  return new PanelHeader(new CardTitle(title, systemImage, tint, std::nullopt), controls, parent);
}

IconButton* makeInsightRefreshButton(const char* identifier, QWidget* parent) {
  auto* button = new IconButton("arrow.clockwise", 14, parent);
  button->setObjectName(QString::fromLatin1(identifier));
  button->setAccessibleName(QStringLiteral("Refresh"));
  return button;
}

void setInsightRefreshBusy(IconButton* button, bool busy, const std::string& busyHelp, const std::string& idleHelp) {
  button->setEnabled(!busy);
  button->setToolTip(plainToolTip(busy ? busyHelp : idleHelp));
}

QWidget* makeInsightControls(QWidget* parent) {
  auto* controls = new QWidget(parent);
  auto* row = new QHBoxLayout(controls);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  return controls;
}

QLabel* makeInsightErrorText(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setObjectName(QStringLiteral("analytics-error"));
  label->setFont(Theme::calloutFont());
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::critical))));
  return label;
}

InsightModelBase::OffGui insightOffGui(std::shared_ptr<QPointer<QObject>> receiver) {
  return [receiver = std::move(receiver), counter = std::make_shared<std::uint64_t>(0)](
             std::function<std::function<void()>(std::stop_token)> work) {
    if (!*receiver) return;
    OffGuiRunner::shared().run<std::function<void()>>(
        receiver->data(), "insight-" + std::to_string(++*counter), std::move(work),
        [](std::function<void()> continuation) {
          if (continuation) continuation();
        });
  };
}

}  // namespace tw
