#pragma once
// The caution shown when the Play bulk-report bucket cannot be read: where in Play Console to
// grant the service account "Storage Object Viewer", and the service's own explanation below.
#include <optional>
#include <string>

class QWidget;

namespace tw {

QWidget* makeNeedsBucketGrantView(const std::optional<std::string>& detail, QWidget* parent = nullptr);

}  // namespace tw
