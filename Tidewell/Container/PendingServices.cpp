#include "Tidewell/Container/PendingServices.hpp"

#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

ServiceUnavailable::ServiceUnavailable(std::string service)
    : std::runtime_error(service + TW_L(" is not available yet", "Follows the name of a feature that is not built yet")),
      service_(std::move(service)) {}

}  // namespace tw
