#pragma once
// The guide reader as the shell's guide route shows it: its page in the window's settings, command
// blocks run through a Terminal script that waits for Enter, failures as toasts.
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QWidget;

namespace tw {

QWidget* makeGuideScreen(const WindowContext& context, QWidget* parent);

}  // namespace tw
