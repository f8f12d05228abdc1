#include "Tidewell/Window/Screens/Insights/Tiles/MetricNotes.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"

namespace tw::MetricNotes {

void add(QBoxLayout* into, const std::optional<std::string>& error, const std::optional<std::string>& notes,
         QWidget* parent) {
  if (error) {
    auto* line = TileLook::label(localized("Couldn't load: ") + *error, TileLook::caption(), TileTone::red, parent);
    line->setObjectName(QStringLiteral("metric-error"));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setWordWrap(true);
    into->addWidget(line);
  }
  if (notes) {
    auto* line =
        TileLook::label(localized("Not connected yet: ") + *notes, TileLook::caption(), TileTone::secondary, parent);
    line->setObjectName(QStringLiteral("metric-notes"));
    line->setWordWrap(true);
    into->addWidget(line);
  }
}

}  // namespace tw::MetricNotes
