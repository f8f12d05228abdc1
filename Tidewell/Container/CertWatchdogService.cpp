#include "Tidewell/Container/CertWatchdogService.hpp"

namespace tw {

CertWatchdogService::CertWatchdogService(std::filesystem::path dataRoot, std::function<Instant()> now)
    : dataRoot_(std::move(dataRoot)), now_(std::move(now)) {}

std::int64_t CertWatchdogService::scanAndSave(const std::string& ascKeyGlob) const {
  const std::optional<std::string> glob = ascKeyGlob.empty() ? std::nullopt : std::optional<std::string>(ascKeyGlob);
  const CertWatchdog::CertState state = CertWatchdog::run(dataRoot_, glob, std::nullopt, now_());
  return static_cast<std::int64_t>(state.items.size());
}

std::optional<CertWatchdog::CertState> CertWatchdogService::lastState() const { return CertWatchdog::load(dataRoot_); }

}  // namespace tw
