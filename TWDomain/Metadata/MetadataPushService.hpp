#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Metadata/CopyValidators.hpp"

namespace tw {

class ASCClient;
class PlayClient;

struct MetadataPushRequest {
  std::optional<std::vector<std::string>> fields;
  bool dryRun = false;

  bool operator==(const MetadataPushRequest&) const = default;
};

struct MetadataPushResult {
  bool pushed = false;
  std::string platform;
  std::string locale;
  std::vector<std::string> fields;
  std::vector<ValidationFinding> findings;
  std::optional<std::string> apiResponseId;
  std::optional<Instant> pushedAt;

  bool operator==(const MetadataPushResult&) const = default;

  // The agent tools' form: exactly pushed, platform, locale, fields, findings, apiResponseId
  // (or null) and pushedAt (UTC, whole seconds, or null).
  JSONValue json() const;
};

// Why a listing push did not go out. what() is the user-facing description.
class MetadataPushError : public std::exception {
 public:
  enum class Kind {
    unsupportedField,
    noNonEmptyFields,
    precheckFailed,
    playFieldError,
    playPushFailed,
    unreadableField,
    noApplicationID,
    noPlayCredentials,
    noBundleID,
    noAscKey,
  };

  static MetadataPushError unsupportedField(std::string key, std::string platform, std::vector<std::string> supported);
  static MetadataPushError noNonEmptyFields(std::string platform, std::string locale);
  static MetadataPushError precheckFailed(std::vector<ValidationFinding> findings);
  static MetadataPushError playFieldError(std::string message);
  static MetadataPushError playPushFailed(std::string message);
  static MetadataPushError unreadableField(std::string key, std::string detail);
  static MetadataPushError noApplicationID();
  static MetadataPushError noPlayCredentials();
  static MetadataPushError noBundleID();
  static MetadataPushError noAscKey();

  Kind kind() const { return kind_; }
  const std::string& key() const { return key_; }
  const std::string& platform() const { return platform_; }
  const std::string& locale() const { return locale_; }
  const std::vector<std::string>& supported() const { return supported_; }
  const std::vector<ValidationFinding>& findings() const { return findings_; }
  // The message of playFieldError and playPushFailed, the detail of unreadableField.
  const std::string& message() const { return message_; }

  const char* what() const noexcept override { return description_.c_str(); }
  const std::string& description() const { return description_; }

  bool operator==(const MetadataPushError& other) const {
    return kind_ == other.kind_ && key_ == other.key_ && platform_ == other.platform_ && locale_ == other.locale_ &&
           supported_ == other.supported_ && findings_ == other.findings_ && message_ == other.message_;
  }

 private:
  explicit MetadataPushError(Kind kind) : kind_(kind) {}
  void describe();

  Kind kind_;
  std::string key_;
  std::string platform_;
  std::string locale_;
  std::vector<std::string> supported_;
  std::vector<ValidationFinding> findings_;
  std::string message_;
  std::string description_;
};

// What App Store Connect reports after writing a version localization.
struct AscListingReceipt {
  std::vector<std::string> fields;  // the keys written
  std::optional<std::string> localizationId;
  Instant pushedAt{};
};

// Sends the listing text of one locale to Google Play or App Store Connect. The store clients
// are reached through `Deps`, which the service container fills from the Play client and the App
// Store Connect client.
struct MetadataPushService {
  struct Deps {
    // Android: a Play service-account key is configured.
    std::function<bool()> playCredentialsConfigured;
    // The project's Android application id (the Play package name), if it has one.
    std::function<std::optional<std::string>(const std::filesystem::path& projectRoot)> androidApplicationId;
    // Writes the language's listing (keys title, short, full, video) through an edit and
    // commits; gives the commit's id (may be empty). A field Play refuses is thrown as
    // MetadataPushError::playFieldError; any other failure becomes playPushFailed.
    std::function<std::string(const std::string& packageName, const std::string& language,
                              const std::map<std::string, std::string>& fields)>
        pushPlayListing;

    // iOS: an App Store Connect API key is configured.
    std::function<bool()> ascKeyConfigured;
    std::function<std::optional<std::string>(const std::filesystem::path& projectRoot)> iosBundleId;
    // Writes the fields of the App Store Connect locale. Its errors reach the caller unchanged.
    std::function<AscListingReceipt(const std::string& bundleId, const std::string& locale,
                                    const std::vector<std::pair<std::string, std::string>>& fields)>
        pushAscListing;
  };

  Deps deps;

  // The collaborators over the application's two store clients.
  static Deps storeDeps(std::shared_ptr<PlayClient> playClient, std::shared_ptr<const ASCClient> ascClient);

  // The pushable keys in their order: Android title, short, full, video; iOS description,
  // keywords, marketing_url, promotional_text, support_url, release_notes.
  static const std::vector<std::string>& pushableKeys(Platform platform);

  // (key, text) of the non-empty fields to push, in the requested (or pushable) order, without
  // trailing CR and LF. `locale` is used as given (callers map iOS codes first).
  static std::vector<std::pair<std::string, std::string>> pushableFields(
      const std::filesystem::path& projectRoot, Platform platform, const std::string& locale,
      const std::optional<std::vector<std::string>>& requested);

  MetadataPushResult push(const std::filesystem::path& projectRoot, Platform platform, const std::string& locale,
                          const MetadataPushRequest& request, Instant now) const;
};

}  // namespace tw
