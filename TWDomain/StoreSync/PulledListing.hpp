#pragma once
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

class JSONValue;
struct IosStoreState;

// Which locales a store pull asks for: the listed codes, or every locale the store knows.
struct PlayPullLocales {
  enum class Kind { list, all };
  Kind kind = Kind::list;
  std::vector<std::string> codes;  // only for `list`

  bool operator==(const PlayPullLocales&) const = default;

  static PlayPullLocales list(std::vector<std::string> codes) { return {Kind::list, std::move(codes)}; }
  static PlayPullLocales all() { return {Kind::all, {}}; }

  // The "locales" argument of an agent request: absent gives [defaultLocale] or all; "all" gives
  // all; another text or an array of texts a list. Throws AgentError bad_input ("spec.locales").
  static PlayPullLocales parse(const JSONValue* value, const std::optional<std::string>& defaultLocale);
  // "all", or {"list": [codes]}.
  JSONValue toJSON() const;
  // The codes joined by ",", or "all".
  std::string label() const;
};

// The three pull presets ("full", "fields_only", "images_only") and the version an App Store
// Connect pull reads by default.
struct PullPresets {
  enum class Preset { full, fieldsOnly, imagesOnly };
  static std::optional<Preset> presetFromString(std::string_view raw);
  static std::string toString(Preset preset);

  // "live" when a version is on sale, else "editable".
  static std::string defaultAscSource(const IosStoreState* state);
  // "editable" while a version is being prepared or in review, else the default.
  static std::string preferredAscSource(const IosStoreState* state);
};

// One App Store Connect pull request. An absent list and an empty list both pull nothing of
// that kind.
struct AscPullSpec {
  std::string source = "live";  // "live" or "editable"
  PlayPullLocales locales;
  std::optional<std::vector<std::string>> fields;
  std::optional<std::vector<std::string>> deviceClasses;
  bool pullIcon = false;

  bool operator==(const AscPullSpec&) const = default;

  // Throws PullSpecError with the first problem found.
  static void validate(const AscPullSpec& spec);
  static AscPullSpec fullPull(const std::string& source, PlayPullLocales locales,
                              const std::vector<std::string>& deviceClasses);
  // The window's pull of one field of one locale, from the editable version.
  static AscPullSpec forField(const std::string& field, const std::string& locale);
  // Throws AgentError bad_input ("field", "locale").
  static AscPullSpec singleField(PullPresets::Preset preset, const std::optional<std::string>& field,
                                 const PlayPullLocales& locales, const std::string& source,
                                 const std::vector<std::string>& deviceClasses);
  // Throws AgentError bad_input ("spec.source", "spec.fields", "spec.locales"); not validated.
  static AscPullSpec parse(const std::map<std::string, JSONValue, std::less<>>& request,
                           const std::optional<std::string>& defaultLocale, const std::string& defaultSource,
                           const std::vector<std::string>& defaultDeviceClasses);
  JSONValue toJSON() const;
};

// One Google Play pull request.
struct PlayPullSpec {
  PlayPullLocales locales;
  std::optional<std::vector<std::string>> fields;
  std::optional<std::vector<std::string>> imageSlots;

  bool operator==(const PlayPullSpec&) const = default;

  // Throws PullSpecError with the first problem found.
  static void validate(const PlayPullLocales& locales, const std::optional<std::vector<std::string>>& fields,
                       const std::optional<std::vector<std::string>>& imageSlots);
  static PlayPullSpec fullPull(PlayPullLocales locales);
  // Throws AgentError bad_input ("field").
  static PlayPullSpec singleField(PullPresets::Preset preset, const std::optional<std::string>& field,
                                  const PlayPullLocales& locales);
  // Throws AgentError bad_input ("spec", "spec.locales").
  static PlayPullSpec parse(const std::map<std::string, JSONValue, std::less<>>& request,
                            const std::optional<std::string>& defaultLocale);
  JSONValue toJSON() const;
};

struct PlayPullResult {
  std::vector<std::string> writtenFiles;  // project-relative
  std::optional<std::string> snapshotID;
  std::string logID;  // "no-log" when no text was pulled
  std::vector<std::string> skippedTargets;

  bool operator==(const PlayPullResult&) const = default;
};

// The fixed vocabularies of pull requests.
struct AscPullVocab {
  static const std::vector<std::string>& fields();
  static const std::vector<std::string>& sources();
};
struct PlayPullVocab {
  static const std::vector<std::string>& fields();
  static const std::vector<std::string>& imageSlots();
};

struct AscPullResult {
  std::vector<std::string> writtenFiles;  // project-relative
  std::optional<std::string> snapshotID;
  std::string logID;  // "no-log" when the run downloaded nothing
  std::vector<std::string> skippedTargets;
  bool fallbackApplied = false;
  std::string effectiveSource;

  bool operator==(const AscPullResult&) const = default;
};

// A pull that did not complete; `logPath` is the deliver log the failure concerns, `snapshotID`
// the snapshot that still holds the project's earlier files.
struct PullFailedError : std::exception {
  PullFailedError(std::string message, std::optional<std::filesystem::path> logPath = std::nullopt,
                  std::optional<std::string> snapshotID = std::nullopt)
      : message(std::move(message)), logPath(std::move(logPath)), snapshotID(std::move(snapshotID)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string message;
  std::optional<std::filesystem::path> logPath;
  std::optional<std::string> snapshotID;
};

}  // namespace tw
