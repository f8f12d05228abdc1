#include "Tidewell/Window/Kit/WebPageOpener.hpp"

#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

void openWebPageInBackground(const std::string& url, std::function<void()> onFailure) {
  if (!OpenIn::isWebAddress(url)) return;
  OffGuiRunner::shared().post([url, onFailure = std::move(onFailure)](std::stop_token) {
    try {
      OpenIn::webPage(url);
    } catch (const std::exception&) {
      if (onFailure) onFailure();
    }
  });
}

}  // namespace tw
