// Writing the fastlane files: never over a differing file without force, reporting per file.
#include "TWDomain/Signing/FastlaneScaffold.hpp"

#include <unicode/uchar.h>

#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "agent-protocol/UnicodeText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

bool isScaffoldFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

ScaffoldFileResult applyWriteRule(const fs::path& projectRoot, const fs::path& target,
                                  const std::optional<std::string>& rendered,
                                  const std::optional<std::string>& skipReason, bool force) {
  ScaffoldFileResult result;
  result.relPath = target.lexically_relative(projectRoot).generic_string();
  if (skipReason) {
    result.status = ScaffoldFileStatus::skipped;
    result.reason = skipReason;
    return result;
  }
  std::error_code error;
  if (!fs::exists(fs::symlink_status(target, error))) {
    AtomicFile::writeString(*rendered, target);
    result.status = ScaffoldFileStatus::written;
    return result;
  }
  if (ProjectText::readText(target).value_or("") == *rendered) {
    result.status = ScaffoldFileStatus::unchanged;
  } else if (force) {
    AtomicFile::writeString(*rendered, target);
    result.status = ScaffoldFileStatus::written;
  } else {
    result.status = ScaffoldFileStatus::conflict;
    result.reason = TW_L("on-disk content differs; pass force=true to overwrite", "scaffold conflict");
  }
  return result;
}

bool allInPlace(const std::vector<ScaffoldFileResult>& files) {
  for (const ScaffoldFileResult& file : files)
    if (file.status != ScaffoldFileStatus::written && file.status != ScaffoldFileStatus::unchanged) return false;
  return true;
}

std::optional<std::string> scaffoldPackageName(const fs::path& projectRoot) {
  return ProjectReader::androidApplicationId(projectRoot);
}

JSONValue optionalScaffoldText(const std::optional<std::string>& value) {
  return value ? JSONValue(*value) : JSONValue();
}

JSONValue filesJSON(const std::vector<ScaffoldFileResult>& files) {
  JSONValue::Array array;
  for (const ScaffoldFileResult& file : files) array.push_back(file.toJSON());
  return JSONValue(std::move(array));
}

}  // namespace

std::string toString(ScaffoldFileStatus status) {
  switch (status) {
    case ScaffoldFileStatus::written: return "written";
    case ScaffoldFileStatus::unchanged: return "unchanged";
    case ScaffoldFileStatus::conflict: return "conflict";
    case ScaffoldFileStatus::skipped: return "skipped";
  }
  return "written";
}

JSONValue ScaffoldFileResult::toJSON() const {
  return JSONValue::object({{"relPath", relPath}, {"status", toString(status)}, {"reason", optionalScaffoldText(reason)}});
}

JSONValue AndroidScaffoldResponse::toJSON() const {
  return JSONValue::object({{"files", filesJSON(files)},
                            {"contractVersion", contractVersion},
                            {"fullyScaffolded", fullyScaffolded},
                            {"packageName", optionalScaffoldText(packageName)},
                            {"jsonKeyFile", optionalScaffoldText(jsonKeyFile)}});
}

JSONValue IosScaffoldResponse::toJSON() const {
  return JSONValue::object({{"files", filesJSON(files)},
                            {"contractVersion", contractVersion},
                            {"fullyScaffolded", fullyScaffolded},
                            {"bundleId", optionalScaffoldText(bundleId)}});
}

namespace AndroidFastlaneScaffold {

std::optional<std::string> appfilePathProblem(const std::string& path) {
  if (path.find('"') != std::string::npos) return TW_L("a double quote", "Appfile path problem");
  if (path.find('\\') != std::string::npos) return TW_L("a backslash", "Appfile path problem");
  if (path.find("#{") != std::string::npos) return std::string("\"#{\"");
  for (char32_t scalar : UnicodeText::codePoints(path))
    if (u_charType(static_cast<UChar32>(scalar)) == U_CONTROL_CHAR) return TW_L("a control character", "Appfile path problem");
  return std::nullopt;
}

std::vector<RenderTarget> renderTargets(const fs::path& projectRoot, const std::optional<std::string>& packageName,
                                        const std::optional<std::string>& serviceAccountPath) {
  RenderTarget appfile{projectRoot / "android" / "fastlane" / "Appfile", std::nullopt, std::nullopt};
  if (!packageName) {
    appfile.skipReason = TW_L("couldn't read applicationId from android/app/build.gradle{,.kts}", "scaffold skip");
  } else if (!serviceAccountPath) {
    appfile.skipReason =
        TW_L("no Play service-account JSON configured — choose it in Settings → Keys & credentials", "scaffold skip");
  } else if (const auto problem = appfilePathProblem(*serviceAccountPath)) {
    appfile.skipReason = TW_L("the Play service-account path contains ", "scaffold skip") + *problem +
                         TW_L(", which fastlane's Ruby Appfile can't hold — move the key to a folder without it and "
                              "choose it again in Settings → Keys & credentials",
                              "scaffold skip");
  } else {
    appfile.rendered = FastlaneTemplates::androidAppfile(*serviceAccountPath, *packageName);
  }
  return {appfile,
          {projectRoot / "android" / "fastlane" / "Fastfile", FastlaneTemplates::androidFastfile(), std::nullopt},
          {projectRoot / "android" / "Gemfile", FastlaneTemplates::androidGemfile(), std::nullopt}};
}

AndroidScaffoldResponse scaffold(const fs::path& projectRoot, const std::optional<std::string>& serviceAccountPath,
                                 bool force) {
  AndroidScaffoldResponse response;
  if (!isScaffoldFolder(projectRoot / "android")) return response;
  response.packageName = scaffoldPackageName(projectRoot);
  for (const RenderTarget& target : renderTargets(projectRoot, response.packageName, serviceAccountPath))
    response.files.push_back(applyWriteRule(projectRoot, target.target, target.rendered, target.skipReason, force));
  response.fullyScaffolded = allInPlace(response.files);
  response.jsonKeyFile = serviceAccountPath;
  return response;
}

std::optional<std::string> readJsonKeyFile(const fs::path& projectRoot) {
  const std::optional<std::string> text = ProjectText::readText(projectRoot / "android" / "fastlane" / "Appfile");
  if (!text) return std::nullopt;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find_first_of("\r\n", start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
    if (!line.starts_with("json_key_file(")) continue;
    const std::size_t open = line.find_first_of("\"'");
    if (open == std::string::npos) continue;
    const std::size_t close = line.find(line[open], open + 1);
    if (close == std::string::npos) continue;
    const std::string path = TWConfig::expandingTilde(line.substr(open + 1, close - open - 1));
    std::error_code error;
    if (!path.empty() && fs::exists(path, error)) return path;
  }
  return std::nullopt;
}

}  // namespace AndroidFastlaneScaffold

namespace IosFastlaneScaffold {

IosScaffoldResponse scaffold(const fs::path& projectRoot, bool force) {
  IosScaffoldResponse response;
  if (!isScaffoldFolder(projectRoot / "ios")) return response;
  response.bundleId = ProjectReader::pbxprojBundleId(projectRoot);
  response.files.push_back(applyWriteRule(projectRoot, projectRoot / "ios" / "fastlane" / "Fastfile",
                                          FastlaneTemplates::iosFastfile(), std::nullopt, force));
  response.files.push_back(applyWriteRule(projectRoot, projectRoot / "ios" / "Gemfile",
                                          FastlaneTemplates::iosGemfile(), std::nullopt, force));
  response.fullyScaffolded = allInPlace(response.files);
  return response;
}

}  // namespace IosFastlaneScaffold
}  // namespace tw
