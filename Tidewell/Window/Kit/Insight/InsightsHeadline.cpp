#include "Tidewell/Window/Kit/Insight/InsightsHeadline.hpp"

#include <QHBoxLayout>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

InsightsHeadline::InsightsHeadline(const std::string& primary, const std::string& primaryLabel,
                                   const std::vector<std::pair<std::string, std::string>>& stats, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("insights-headline"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  primary_ = new PlainLabel(QString::fromStdString(primary), this);
  primary_->setObjectName(QStringLiteral("insights-headline-primary"));
  primary_->setFont(Theme::metricFont());
  row->addWidget(primary_, 0, Qt::AlignBaseline);
  auto* label = new PlainLabel(QString::fromStdString(primaryLabel), this);
  label->setObjectName(QStringLiteral("insights-headline-label"));
  label->setFont(Theme::calloutFont());
  label->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(label, 0, Qt::AlignBaseline);
  row->addStretch(1);
  for (const auto& [statLabel, value] : stats) row->addWidget(new StatBlock(statLabel, value, std::nullopt, std::nullopt, this), 0, Qt::AlignBaseline);
}

}  // namespace tw
