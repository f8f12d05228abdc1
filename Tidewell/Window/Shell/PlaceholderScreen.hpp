#pragma once
#include <string>

class QWidget;

namespace tw {

// A screen that a later version of the window fills: its title and an honest line on what is
// coming, never sample data.
QWidget* makePlaceholderScreen(const std::string& id, const std::string& title, const std::string& text, QWidget* parent);

}  // namespace tw
