#pragma once
// The run context of one lane run: what the output told (versions, track, known failures), how
// the child ended, and the run's log file.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "TWDomain/Deploy/DeployStaging.hpp"
#include "TWDomain/DeployChecks/ReleaseReadiness.hpp"

namespace tw {

struct DeployCtx {
  std::optional<std::int64_t> parsedVersionCode;
  std::optional<std::string> parsedVersionName;
  std::optional<std::string> parsedTrack;
  std::optional<std::string> parsedReleaseStatus;
  std::string lastMeaningful;
  std::optional<std::string> lastBangLine;
  std::optional<std::int32_t> exitCode;
  bool cancelled = false;
  std::optional<std::string> errorMessage;
  bool editExpiredSeen = false;
  bool noReleaseOnTrackSeen = false;
  bool draftAppRequiredSeen = false;
  bool rolloutWithDraftSeen = false;
  bool noEditableVersionSeen = false;
  bool screenshotSetFullSeen = false;
  bool screenshotRetrySeen = false;
  std::optional<StagingResult> staging;
  std::optional<ReleaseReadiness> releaseReadiness;
  std::FILE* logHandle = nullptr;

  DeployCtx() = default;
  DeployCtx(const DeployCtx&) = delete;
  DeployCtx& operator=(const DeployCtx&) = delete;
  ~DeployCtx() { closeLog(); }

  // Appends the line and a newline to the log file when one is open; write errors are ignored.
  void writeLog(std::string_view line);
  void closeLog();
  // Takes what one output line of the lane tells: the meaningful and diagnostic lines, the parsed
  // values and the platform's known-failure flags.
  void observe(std::string_view text, bool android);
};

}  // namespace tw
