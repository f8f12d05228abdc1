#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/TWConfig.hpp"

namespace tw {

// A partial update of the general settings: an absent field leaves its setting alone. A present
// section with no fields still counts (it creates the section where the rules say so).
struct GeneralPatch {
  struct Flutter {
    std::optional<std::string> org;
    bool operator==(const Flutter&) const = default;
  };
  struct ReviewContact {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> phoneNumber;
    std::optional<std::string> emailAddress;
    bool operator==(const ReviewContact&) const = default;
  };
  struct Apple {
    std::optional<std::string> defaultTeamId;
    std::optional<std::string> appleIdEmail;
    std::optional<ReviewContact> reviewContact;
    std::optional<std::string> copyrightHolder;
    std::optional<std::string> defaultSupportUrl;
    std::optional<std::string> defaultMarketingUrl;
    std::optional<bool> autoUploadDsyms;
    bool operator==(const Apple&) const = default;
  };
  struct Google {
    std::optional<std::string> preferredAccount;
    bool operator==(const Google&) const = default;
  };
  struct GithubPages {
    std::optional<std::string> repo;
    std::optional<std::string> baseUrl;
    bool operator==(const GithubPages&) const = default;
  };
  struct PlayApi {
    std::optional<bool> enabled;
    std::optional<std::int64_t> cacheTtlSeconds;
    bool operator==(const PlayApi&) const = default;
  };
  struct Notifications {
    std::optional<bool> enabled;
    std::optional<bool> deploy;
    bool operator==(const Notifications&) const = default;
  };
  struct Editor {
    std::optional<std::string> preset;
    std::optional<std::string> customAppName;
    bool operator==(const Editor&) const = default;
  };
  struct StoreState {
    std::optional<bool> autoRefresh;
    std::optional<std::int64_t> staleAfterMinutes;
    bool operator==(const StoreState&) const = default;
  };
  struct Competitors {
    std::optional<bool> playScrapingEnabled;
    std::optional<std::string> defaultCountry;
    std::optional<std::string> defaultLang;
    bool operator==(const Competitors&) const = default;
  };

  std::optional<Flutter> flutter;
  std::optional<Apple> apple;
  std::optional<Google> google;
  std::optional<GithubPages> githubPages;
  std::optional<PlayApi> playApi;
  std::optional<Notifications> notifications;
  std::optional<std::vector<std::string>> excludeDirs;
  std::optional<Editor> editor;
  std::optional<StoreState> storeState;
  std::optional<std::string> codingAgent;
  std::optional<Competitors> competitors;

  bool operator==(const GeneralPatch&) const = default;

  // Cleans and applies the present fields; touches nothing else of the configuration.
  void apply(TWConfig& config) const;
  // The same as apply, for callers outside the core.
  void applyTo(TWConfig& config) const { apply(config); }
};

// A partial update of the four credential file locations.
struct CredentialsPatch {
  std::optional<std::string> playServiceAccountJson;
  std::optional<std::string> ascApiKeyJson;
  std::optional<std::string> googleServiceAccountJson;
  std::optional<std::string> googleUserOauthClientJson;

  bool operator==(const CredentialsPatch&) const = default;

  void apply(TWConfig& config) const;
};

// Checks and stored forms of chosen credential files. Each check answers the sentence the user
// sees, or nothing when the choice is usable. None of them throws.
namespace CredentialPath {

// "*", "?", "[", "]", "\": characters a glob reader would take as wildcards.
const std::vector<char>& wildcardCharacters();

std::optional<std::string> locationProblem(std::string_view path);
std::optional<std::string> serviceAccountKeyProblem(std::string_view bytes);
std::optional<std::string> oauthClientProblem(std::string_view bytes);
// The home folder at the start of the path written as "~"; other paths unchanged.
std::string abbreviated(std::string_view path);
// "~"-form folder path without trailing "/", then "/*.json".
std::string directoryGlob(std::string_view folderPath);

}  // namespace CredentialPath

}  // namespace tw
