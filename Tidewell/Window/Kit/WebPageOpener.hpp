#pragma once
#include <functional>
#include <string>

namespace tw {

// Opens an https address in the browser through `OpenIn::webPage`, off the GUI thread. Any other
// address is not opened. `onFailure`, when given, runs on the worker when the browser could not
// be started; without it the address stays where the person found it, to copy by hand.
void openWebPageInBackground(const std::string& url, std::function<void()> onFailure = {});

}  // namespace tw
