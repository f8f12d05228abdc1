#pragma once
// The line naming the sources that failed ("Couldn't load: ", red, selectable) and the one naming
// those not connected yet ("Not connected yet: ", secondary), each only when present.
#include <optional>
#include <string>

class QBoxLayout;
class QWidget;

namespace tw::MetricNotes {

void add(QBoxLayout* into, const std::optional<std::string>& error, const std::optional<std::string>& notes,
         QWidget* parent);

}  // namespace tw::MetricNotes
