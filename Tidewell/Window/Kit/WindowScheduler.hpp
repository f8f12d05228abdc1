#pragma once
#include <chrono>
#include <functional>

namespace tw {

// Runs a task on the window's main thread after a delay. The window hands in a Qt timer; tests
// hand in a manual clock so that delays pass without sleeping.
using WindowScheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

}  // namespace tw
