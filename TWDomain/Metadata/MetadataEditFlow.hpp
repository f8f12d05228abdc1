#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

// Writes one listing field with the same rules for the window's editor and the agent tool
// `metadata_set`: the limit unless allowed over it, the content hash the writer last saw, an
// atomic write. One lock serialises every edit in the process; agent edits hold the app's
// content lane around it.
struct MetadataEditFlow {
  MetadataEditFlow() = delete;

  enum class Scope { locale, iosReviewInformation, iosGlobal };

  struct Request {
    std::string appId;
    Platform platform = Platform::android;
    Scope scope = Scope::locale;
    std::optional<std::string> locale;  // required for Scope::locale
    std::string field;
    std::string content;
    std::optional<std::string> prevHash;  // absent: no stale check
    bool force = false;                   // skip the stale check
    bool allowOverLimit = false;
    // After an iOS write, put the defaults that reads show into the files still missing (global,
    // review information, this locale's URLs). Only for an app that ships to iOS and is not being
    // deployed, and only inside the app's content lane.
    bool seedIosDefaults = false;

    bool operator==(const Request&) const = default;
  };

  // Runs `body` holding the app's `content` lane, waiting at most `timeout` for it and marking
  // the running work as the lane's holder; throws the lanes' error (and `body` does not run) when
  // the lane cannot be had. The service container fills it from the project lanes.
  using ContentLaneRunner = std::function<void(const std::string& appId, std::chrono::milliseconds timeout,
                                               const std::function<void()>& body)>;

  static constexpr std::chrono::seconds laneTimeout{20};

  // The content hash of the empty text: the prevHash of an empty or missing field.
  static const std::string& emptyHash();

  static MetadataField run(const Request& request, const MetadataStore& store);
  static MetadataField runLocked(const Request& request, const MetadataStore& store);
  // Store errors become AgentError; the demo password never appears in the result or the error.
  static MetadataField runForAgent(const Request& request, const MetadataStore& store,
                                   const ContentLaneRunner& lanes);
  static AgentError agentError(const MetadataError& error, std::string_view field);

  // The review demo password: masked wherever an edit reaches an agent, a log or a transcript.
  static bool isSecretField(Scope scope, std::string_view field);

  static std::mutex& editLock();
};

std::string toString(MetadataEditFlow::Scope scope);
std::optional<MetadataEditFlow::Scope> editScopeFromString(std::string_view text);

}  // namespace tw
