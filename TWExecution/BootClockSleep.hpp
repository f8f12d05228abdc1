#pragma once
#include <stop_token>

namespace tw {

// Waits `seconds` on CLOCK_BOOTTIME, which keeps counting while the machine sleeps; a stop
// request ends the wait early.
void sleepCountingSuspend(double seconds, std::stop_token stop);

}  // namespace tw
