#pragma once
// The connect-your-agent panel belongs to the Agents screen; another screen (Settings) embeds it
// through the maker the window installs, so that no screen includes another screen's views.
#include <functional>
#include <string>

class QWidget;

namespace tw {

struct WindowContext;

namespace ConnectAgentEmbed {

// Builds the panel for `place` ("settings", ...). `registeredChanged` runs on the GUI thread after
// each detection that changed which agent hosts have `tw` registered, the first detection included.
using Maker = std::function<QWidget*(const WindowContext& context, const std::string& place,
                                     std::function<void()> registeredChanged, QWidget* parent)>;

// Installed once by the window; an empty maker removes it.
void install(Maker maker);
// None while no maker is installed.
QWidget* make(const WindowContext& context, const std::string& place, std::function<void()> registeredChanged,
              QWidget* parent);

}  // namespace ConnectAgentEmbed

}  // namespace tw
