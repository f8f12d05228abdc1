#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "TWDomain/DeployChecks/CertWatchdog.hpp"

namespace tw {

// The container's certificate watch: sweeps the default provisioning-profile folders and the
// configured App Store Connect keys into "cert-state.json" in the data root, and reads it back
// for the readers that must not scan again.
class CertWatchdogService {
 public:
  explicit CertWatchdogService(std::filesystem::path dataRoot,
                               std::function<Instant()> now = [] { return std::chrono::system_clock::now(); });

  // Scans and saves; the number of items saved. Throws when the state file cannot be written.
  std::int64_t scanAndSave(const std::string& ascKeyGlob) const;
  std::optional<CertWatchdog::CertState> lastState() const;

 private:
  std::filesystem::path dataRoot_;
  std::function<Instant()> now_;
};

}  // namespace tw
