#include "Tidewell/Window/Kit/ConnectAgentEmbed.hpp"

namespace tw::ConnectAgentEmbed {

namespace {

// Touched on the GUI thread only.
Maker& installed() {
  static Maker maker;
  return maker;
}

}  // namespace

void install(Maker maker) { installed() = std::move(maker); }

QWidget* make(const WindowContext& context, const std::string& place, std::function<void()> registeredChanged,
              QWidget* parent) {
  const Maker& maker = installed();
  return maker ? maker(context, place, std::move(registeredChanged), parent) : nullptr;
}

}  // namespace tw::ConnectAgentEmbed
