#pragma once
// The fastlane files Tidewell writes into a Flutter project, and the templates they come from.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

namespace FastlaneTemplates {
inline constexpr int androidContractVersion = 1;
inline constexpr int iosContractVersion = 5;

// Every "{{ contract_version }}" replaced by the number.
std::string render(const std::string& templateText, int contractVersion);
std::string androidAppfile(const std::string& jsonKeyFile, const std::string& packageName);
std::string androidFastfile();
std::string iosFastfile();
const std::string& androidGemfile();
const std::string& iosGemfile();
// The raw templates, with their placeholder.
const std::string& androidFastfileTemplate();
const std::string& iosFastfileTemplate();
// Blocks the patchers put into older Fastfiles: the same lines as the templates.
const std::string& buildAabBody();
const std::string& unbundledHelperBlock();
const std::string& buildOverridesLines();
const std::string& privacyUrlHelperV3Block();
}  // namespace FastlaneTemplates

enum class ScaffoldFileStatus { written, unchanged, conflict, skipped };
std::string toString(ScaffoldFileStatus status);

struct ScaffoldFileResult {
  std::string relPath;
  ScaffoldFileStatus status = ScaffoldFileStatus::written;
  std::optional<std::string> reason;

  JSONValue toJSON() const;
  bool operator==(const ScaffoldFileResult&) const = default;
};

struct AndroidScaffoldResponse {
  std::vector<ScaffoldFileResult> files;
  int contractVersion = FastlaneTemplates::androidContractVersion;
  bool fullyScaffolded = false;
  std::optional<std::string> packageName;
  std::optional<std::string> jsonKeyFile;

  JSONValue toJSON() const;
  bool operator==(const AndroidScaffoldResponse&) const = default;
};

struct IosScaffoldResponse {
  std::vector<ScaffoldFileResult> files;
  int contractVersion = FastlaneTemplates::iosContractVersion;
  bool fullyScaffolded = false;
  std::optional<std::string> bundleId;

  JSONValue toJSON() const;
  bool operator==(const IosScaffoldResponse&) const = default;
};

namespace AndroidFastlaneScaffold {
inline constexpr int contractVersion = FastlaneTemplates::androidContractVersion;

struct RenderTarget {
  std::filesystem::path target;
  std::optional<std::string> rendered;
  std::optional<std::string> skipReason;
  bool operator==(const RenderTarget&) const = default;
};

// Throws the atomic write's error; files written before it stay written.
AndroidScaffoldResponse scaffold(const std::filesystem::path& projectRoot,
                                 const std::optional<std::string>& serviceAccountPath, bool force);
std::vector<RenderTarget> renderTargets(const std::filesystem::path& projectRoot,
                                        const std::optional<std::string>& packageName,
                                        const std::optional<std::string>& serviceAccountPath);
// Why the path cannot stand in the Appfile's double-quoted Ruby string, or nothing.
std::optional<std::string> appfilePathProblem(const std::string& path);
// The existing service-account file that android/fastlane/Appfile names.
std::optional<std::string> readJsonKeyFile(const std::filesystem::path& projectRoot);
}  // namespace AndroidFastlaneScaffold

namespace IosFastlaneScaffold {
inline constexpr int contractVersion = FastlaneTemplates::iosContractVersion;
IosScaffoldResponse scaffold(const std::filesystem::path& projectRoot, bool force);
}  // namespace IosFastlaneScaffold

}  // namespace tw
