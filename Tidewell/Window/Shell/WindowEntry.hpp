#pragma once
#include "TWCore/TWPaths.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

// True when a display is there for the window: $WAYLAND_DISPLAY or $DISPLAY is set.
bool windowDisplayAvailable();

// Runs the application with its window over the same services as the headless path: the GUI
// thread runs the main queue, the window's toast centre takes the services' toasts, and a stop
// signal or the window's quit ends it. Ends the process as the headless path does: detached
// workers may still run, so no destructors run after the shutdown.
[[noreturn]] void runWindowApplication(int& argc, char** argv, const TWPaths& paths, AppServices::Environment environment);

}  // namespace tw
