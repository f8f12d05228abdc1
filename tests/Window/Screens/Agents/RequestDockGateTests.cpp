#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Agents/RequestDockGate.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

TEST(RequestDockGateTest, OnlyTheSeenRequestOnceAfterItSettles) {
  RequestDockGate gate;
  const auto t0 = RequestDockGate::Clock::time_point{} + 10s;
  EXPECT_EQ(gate.escapeAction(), RequestDockGate::EscapeAction::stopTurn);
  gate.show(std::string("r1"), t0);
  EXPECT_FALSE(gate.tryDecide("r1", t0 + 399ms));  // a click meant for what stood there before
  EXPECT_FALSE(gate.tryDecide("r0", t0 + 1s));     // a button built for an older request
  EXPECT_EQ(gate.escapeAction(), RequestDockGate::EscapeAction::denyRequest);
  EXPECT_TRUE(gate.tryDecide("r1", t0 + 400ms));
  EXPECT_FALSE(gate.tryDecide("r1", t0 + 500ms));  // the second click of a double click
  EXPECT_EQ(gate.escapeAction(), RequestDockGate::EscapeAction::stopTurn);

  // A replacement request starts its own settle time; redrawing the same one does not.
  gate.show(std::string("r2"), t0 + 600ms);
  gate.show(std::string("r2"), t0 + 900ms);
  EXPECT_TRUE(gate.tryDecide("r2", t0 + 1000ms));
  gate.show(std::nullopt, t0 + 2s);
  EXPECT_FALSE(gate.tryDecide("r2", t0 + 3s));
}

TEST(RequestDockGateTest, AllowShortcutStaysOutOfTyping) {
  EXPECT_TRUE(RequestDockGate::allowShortcutApplies(false, false));
  EXPECT_TRUE(RequestDockGate::allowShortcutApplies(true, true));
  EXPECT_FALSE(RequestDockGate::allowShortcutApplies(true, false));
}

}  // namespace
}  // namespace tw
