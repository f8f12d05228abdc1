#pragma once
#include <QFont>
#include <QWidget>

#include <optional>
#include <string>

namespace tw {

// A done / not-done chip: a green check or a faint circle beside its label; announced as one
// element whose value is "done" or "not done".
class CheckChip final : public QWidget {
 public:
  CheckChip(const std::string& label, bool ok, const std::optional<std::string>& help = std::nullopt,
            const QFont& font = QFont(), QWidget* parent = nullptr);
};

}  // namespace tw
