#pragma once
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw {

// Which locales a store pull asks for: the listed codes, or every locale the store knows.
struct PlayPullLocales {
  enum class Kind { list, all };
  Kind kind = Kind::list;
  std::vector<std::string> codes;  // only for `list`

  bool operator==(const PlayPullLocales&) const = default;

  static PlayPullLocales list(std::vector<std::string> codes) { return {Kind::list, std::move(codes)}; }
  static PlayPullLocales all() { return {Kind::all, {}}; }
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
