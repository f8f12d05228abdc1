#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw {

// The configuration's error. `malformed` carries its own detail text; `duplicateRootPath` the
// canonical path that occurs twice.
class TWConfigError : public std::exception {
 public:
  enum class Kind { duplicateRootPath, malformed, emptyRoots, missingRootPath };

  static TWConfigError duplicateRootPath(std::string canonicalPath);
  static TWConfigError malformed(std::string detail);
  static TWConfigError emptyRoots();
  static TWConfigError missingRootPath();

  Kind kind() const { return kind_; }
  // The path of `duplicateRootPath`, the detail of `malformed`, empty otherwise.
  const std::string& payload() const { return payload_; }
  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const TWConfigError& other) const {
    return kind_ == other.kind_ && payload_ == other.payload_;
  }

 private:
  TWConfigError(Kind kind, std::string payload);
  Kind kind_;
  std::string payload_;
  std::string message_;
};

// Shared cleaning of configuration texts: trimmingWhitespaceAndNewlines (TWCore/TextTrim.hpp).
// Trimmed; absent when nothing is left.
std::optional<std::string> trimmedNonEmpty(std::string_view text);
std::optional<std::string> trimmedNonEmpty(const std::string& text);
std::optional<std::string> trimmedNonEmpty(const char* text);
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text);
// Drops every "/" at the end of the text.
std::string trimmingTrailingSlashes(std::string_view text);
// Unicode lower-casing, independent of the current locale.
std::string unicodeLowercased(std::string_view text);

// The user's configuration, the in-memory form of config.json.
struct TWConfig {
  static constexpr std::int64_t currentSchemaVersion = 1;
  static constexpr std::array<std::string_view, 2> knownCodingAgents{"claude", "codex"};
  static constexpr std::string_view defaultCodingAgent = "claude";
  // The top-level keys of config.json that the model reads.
  static constexpr std::array<std::string_view, 16> knownKeys{
      "schemaVersion", "portfolioRoots", "excludeDirs", "serviceAccountJsonGlob", "flutter",    "apple",
      "githubPages",   "playApi",        "notifications", "competitors",          "google",     "skills",
      "editor",        "storeState",     "agent",       "codingAgent"};

  struct PortfolioRoot {
    std::string path;
    std::string label;

    PortfolioRoot() = default;
    // The path is kept as given; an empty or missing label becomes the display label.
    explicit PortfolioRoot(std::string path, std::optional<std::string> label = std::nullopt);

    // Last component of the canonical path, or the whole canonical path when that is empty.
    static std::string displayLabel(std::string_view path);
    // First 8 lowercase hex digits of the SHA-1 of the canonical path.
    std::string rootId() const;

    JSONValue toJSON() const;
    static PortfolioRoot fromJSON(const JSONValue& json);
    bool operator==(const PortfolioRoot&) const = default;
  };

  struct Flutter {
    std::string org;
    JSONValue toJSON() const;
    static Flutter fromJSON(const JSONValue& json);
    bool operator==(const Flutter&) const = default;
  };

  struct ReviewContact {
    std::string firstName;
    std::string lastName;
    std::string phoneNumber;
    std::string emailAddress;
    JSONValue toJSON() const;
    static ReviewContact fromJSON(const JSONValue& json);
    bool operator==(const ReviewContact&) const = default;
  };

  struct Apple {
    std::string ascApiKeyJsonGlob;
    std::optional<std::string> defaultTeamId;
    std::optional<std::string> appleIdEmail;
    std::optional<ReviewContact> reviewContact;
    std::optional<std::string> copyrightHolder;
    std::optional<std::string> defaultSupportUrl;
    std::optional<std::string> defaultMarketingUrl;
    std::optional<bool> autoUploadDsyms;
    JSONValue toJSON() const;
    static Apple fromJSON(const JSONValue& json);
    bool operator==(const Apple&) const = default;
  };

  struct GithubPages {
    std::string repo;
    std::string baseUrl;
    JSONValue toJSON() const;
    static GithubPages fromJSON(const JSONValue& json);
    bool operator==(const GithubPages&) const = default;
  };

  struct PlayApi {
    bool enabled = false;
    std::int64_t cacheTtlSeconds = 300;
    JSONValue toJSON() const;
    static PlayApi fromJSON(const JSONValue& json);
    bool operator==(const PlayApi&) const = default;
  };

  struct Notifications {
    bool enabled = true;
    bool deploy = true;
    JSONValue toJSON() const;
    static Notifications fromJSON(const JSONValue& json);
    bool operator==(const Notifications&) const = default;
  };

  struct Competitors {
    bool playScrapingEnabled = false;
    std::string defaultCountry = "us";
    std::string defaultLang = "en";

    Competitors() = default;
    // Country and language trimmed; "us" and "en" when nothing is left.
    Competitors(bool playScrapingEnabled, std::string_view defaultCountry, std::string_view defaultLang);

    JSONValue toJSON() const;
    static Competitors fromJSON(const JSONValue& json);
    bool operator==(const Competitors&) const = default;
  };

  struct Google {
    std::optional<std::string> serviceAccountJson;
    std::optional<std::string> userOauthClientJson;
    std::optional<std::string> preferredAccount;
    JSONValue toJSON() const;
    static Google fromJSON(const JSONValue& json);
    bool operator==(const Google&) const = default;
  };

  struct Editor {
    std::string preset;
    std::optional<std::string> customAppName;
    JSONValue toJSON() const;
    static Editor fromJSON(const JSONValue& json);
    bool operator==(const Editor&) const = default;
  };

  struct StoreState {
    struct Range {
      std::int64_t lowerBound;
      std::int64_t upperBound;
    };
    static constexpr Range staleRange{1, 1440};
    static std::int64_t clampStaleMinutes(std::int64_t minutes);

    bool autoRefresh = true;
    std::int64_t staleAfterMinutes = 60;

    StoreState() = default;
    // The minutes clamped to 1...1440.
    StoreState(bool autoRefresh, std::int64_t staleAfterMinutes);

    JSONValue toJSON() const;
    static StoreState fromJSON(const JSONValue& json);
    bool operator==(const StoreState&) const = default;
  };

  struct Agent {
    static constexpr std::array<std::string_view, 2> knownProfiles{"core", "full"};

    bool enabled = true;
    std::string defaultProfile = "full";
    bool autoLaunch = true;
    bool allowDestructive = true;
    std::vector<std::string> denyTools;
    std::optional<std::string> socketPath;

    Agent() = default;
    // A profile other than exactly "core" or "full" becomes "full"; the socket path is cleaned.
    Agent(bool enabled, std::string_view defaultProfile, bool autoLaunch, bool allowDestructive,
          std::vector<std::string> denyTools, std::optional<std::string> socketPath);

    JSONValue toJSON() const;
    static Agent fromJSON(const JSONValue& json);
    bool operator==(const Agent&) const = default;
  };

  std::int64_t schemaVersion = currentSchemaVersion;
  std::vector<PortfolioRoot> portfolioRoots;
  std::vector<std::string> excludeDirs;
  std::optional<std::string> serviceAccountJsonGlob;
  Flutter flutter;
  Apple apple;
  std::optional<GithubPages> githubPages;
  PlayApi playApi;
  Notifications notifications;
  std::optional<Competitors> competitors;
  Google google;
  std::map<std::string, std::string> skills;
  std::optional<Editor> editor;
  std::optional<StoreState> storeState;
  std::optional<Agent> agent;
  std::optional<std::string> codingAgent;

  TWConfig() = default;
  // Memberwise; `codingAgent` goes through normalizeCodingAgent, nothing else is cleaned.
  TWConfig(std::int64_t schemaVersion, std::vector<PortfolioRoot> portfolioRoots,
           std::vector<std::string> excludeDirs, std::optional<std::string> serviceAccountJsonGlob,
           Flutter flutter, Apple apple, std::optional<GithubPages> githubPages, PlayApi playApi,
           Notifications notifications, std::optional<Competitors> competitors, Google google,
           std::map<std::string, std::string> skills, std::optional<Editor> editor,
           std::optional<StoreState> storeState, std::optional<Agent> agent,
           std::optional<std::string> codingAgent);

  bool operator==(const TWConfig&) const = default;

  // JSON form of config.json. Reading fails as a whole (ConfigDecodingError naming the place, or
  // TWConfigError::missingRootPath for a blank root path) on a value of the wrong type.
  JSONValue toJSON() const;
  static TWConfig fromJSON(const JSONValue& json);
  // The document of config.json; a syntax error is a ConfigDecodingError (data corrupted).
  static JSONValue parseDocument(std::string_view bytes);
  // parseDocument, then fromJSON.
  static TWConfig decode(std::string_view bytes);
  // The top-level members of a document that the model does not read, kept for writing back.
  static JSONValue::Object unknownKeys(const JSONValue& document);

  // Trimmed and lower-cased when it is a known coding agent, else absent.
  static std::optional<std::string> normalizeCodingAgent(const std::optional<std::string>& value);

  // Tilde expanded, made absolute, standardised, symbolic links resolved, no trailing slash.
  static std::string canonicalPath(std::string_view path);
  // "~" and "~/..." to the home folder, "~user/..." to that user's; everything else unchanged.
  static std::string expandingTilde(std::string_view path);
  // $HOME, else the password database's entry of the current user.
  static std::string homeDirectory();

  // ---- Defaults, effective views, normalisation and lookups ----
  static TWConfig defaults();
  Agent effectiveAgent() const;
  std::string effectiveCodingAgent() const;
  Competitors effectiveCompetitors() const;
  StoreState effectiveStoreState() const;
  Editor effectiveEditor() const;
  // A copy with the user's paths tilde-expanded; never fails.
  TWConfig normalized() const;
  // Throws TWConfigError::duplicateRootPath for the first canonical path seen twice.
  void validateRoots() const;
  static void validateRoots(const std::vector<PortfolioRoot>& roots);
  std::optional<PortfolioRoot> rootWithId(std::string_view rootId) const;
  // The one file that `serviceAccountJsonGlob` matches, or nothing.
  std::optional<std::string> resolvedServiceAccountJson() const;
};

}  // namespace tw
