#include "Tidewell/Window/Kit/StatBlock.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

QFont statFigureFont() {
  QFont font;
  font.setPointSizeF(15);
  font.setWeight(QFont::DemiBold);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont captionFont(QFont::Weight weight) {
  QFont font;
  font.setPointSizeF(font.pointSizeF() - 2);
  font.setWeight(weight);
  return font;
}

}  // namespace

bool StatBlock::changeIsGood(double pct) { return !std::isnan(pct) && pct >= 0; }

StatBlock::StatBlock(const std::string& label, const std::string& value, std::optional<double> pct,
                     const std::optional<std::string>& pctLabel, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("stat-block"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* caption = new PlainLabel(QString::fromStdString(label), this);
  caption->setFont(captionFont(QFont::Medium));
  caption->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(caption);

  auto* row = new QHBoxLayout();
  row->setSpacing(4);
  value_ = new PlainLabel(QString::fromStdString(value), this);
  value_->setObjectName(QStringLiteral("stat-value"));
  value_->setFont(statFigureFont());
  row->addWidget(value_, 0, Qt::AlignBaseline);
  if (pct) {
    change_ = new PlainLabel(QString::fromStdString(TWFormatters::oneDecimal(*pct)), this);
    change_->setObjectName(QStringLiteral("stat-change"));
    change_->setFont(captionFont(QFont::DemiBold));
    const QColor colour = Theme::toneColor(changeIsGood(*pct) ? Theme::Tone::positive : Theme::Tone::critical);
    change_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    row->addWidget(change_, 0, Qt::AlignBaseline);
    if (pctLabel) {
      caption_ = new PlainLabel(QString::fromStdString(*pctLabel), this);
      caption_->setObjectName(QStringLiteral("stat-change-caption"));
      caption_->setFont(captionFont(QFont::Normal));
      caption_->setForegroundRole(QPalette::PlaceholderText);
      row->addWidget(caption_, 0, Qt::AlignBaseline);
    }
  }
  row->addStretch(1);
  column->addLayout(row);
}

bool analyticsEmptyStateIsCaution(const std::string& icon) { return icon.rfind("exclamationmark", 0) == 0; }

QWidget* makeAnalyticsEmptyState(const std::string& icon, const std::string& title, const std::string& detail,
                                 QWidget* actions, QWidget* parent) {
  auto* notice = new InlineNotice(icon.c_str(),
                                  analyticsEmptyStateIsCaution(icon) ? Theme::Tone::caution : Theme::Tone::neutral,
                                  title, detail, actions, parent);
  notice->setObjectName(QStringLiteral("analytics-empty-state"));
  return notice;
}

QWidget* makeAnalyticsEmptyState(const std::string& icon, const std::string& title, const std::string& detail,
                                 const std::optional<AskAgentTarget>& ask, QWidget* parent) {
  QWidget* actions = nullptr;
  if (ask) {
    actions = new QWidget();
    auto* padded = new QVBoxLayout(actions);
    padded->setContentsMargins(0, 2, 0, 0);
    padded->addWidget(new AskAgentButton(*ask, localized("Ask Your Agent"), actions));
  }
  return makeAnalyticsEmptyState(icon, title, detail, actions, parent);
}

}  // namespace tw
