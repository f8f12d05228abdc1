#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/SingleFlight.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Metadata/MetadataPushService.hpp"
#include "TWExecution/LockManager.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

// Carries one locale's listing text to the store, with the same rules for the window's push
// button and the agent tool `metadata_push`: a precheck through the copy validators, then either
// the precheck alone (dry run), a confirmed live push, or the preview to confirm. A live push is
// refused while a deploy holds the app's job lock; identical pushes in flight share one run.
struct MetadataPushFlow {
  MetadataPushFlow() = delete;

  struct Request {
    std::string appId;
    Platform platform = Platform::android;
    std::string locale;  // as the caller passes it
    std::optional<std::vector<std::string>> fields;
    bool dryRun = false;
    bool confirmed = false;

    bool operator==(const Request&) const = default;
  };

  using Flight = SingleFlight<std::string, MetadataPushResult>;
  using AfterPush = std::function<void(const MetadataPushResult&)>;
  using Clock = std::function<Instant()>;

  // Push errors become AgentError; other errors pass unchanged.
  static MetadataPushResult run(const Request& request, const MetadataPushService& service, Flight& flight,
                                const std::filesystem::path& projectRoot, const LockManager* lockManager = nullptr,
                                const AfterPush& afterPush = {}, const Clock& now = {});

  // appId|platform|locale|sorted fields joined by ",".
  static std::string flightKey(const Request& request);
  // Throws MetadataPushError; writes and sends nothing.
  static MetadataPushResult precheck(const Request& request, const std::filesystem::path& projectRoot);
  static AgentError agentError(const MetadataPushError& error);
};

}  // namespace tw
