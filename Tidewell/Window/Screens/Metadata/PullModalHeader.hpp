#pragma once
// The heading of a pull sheet: title, subtitle and the close button; it never closes a sheet
// by itself.
#include <QWidget>

#include <functional>
#include <string>

namespace tw {

class PullModalHeader final : public QWidget {
 public:
  PullModalHeader(const std::string& title, const std::string& subtitle, std::function<void()> onClose,
                  QWidget* parent = nullptr);
};

}  // namespace tw
