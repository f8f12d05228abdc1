// The small detector the privacy generator uses until the questionnaires' detector is wired in.
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Privacy/DetectedDataProfile.hpp"
#include "TWDomain/Privacy/PrivacyPolicyGenerator.hpp"
#include "TWDomain/YAMLDecoder.hpp"

namespace tw {

DetectedDataProfile detectPubspecSdks(const std::filesystem::path& projectFolder, const std::string& appId,
                                      std::chrono::system_clock::time_point now) {
  DetectedDataProfile profile;
  profile.appId = appId;
  profile.detectedAt = now;
  std::optional<JSONValue> pubspec;
  try {
    pubspec = YAMLDecoder::decode(BoundedFileRead::read(projectFolder / "pubspec.yaml", 4 * 1024 * 1024));
  } catch (const std::exception&) {
  }
  const JSONValue* dependencies = pubspec ? (*pubspec)["dependencies"] : nullptr;
  if (!dependencies || !dependencies->objectValue()) {
    profile.parseFailures.push_back("pubspec.yaml (no parseable dependencies map)");
    return profile;
  }
  if (const JSONValue* name = (*pubspec)["name"]; name && name->stringPointer()) profile.pkg = *name->stringPointer();
  DetectedCategory collected{.category = "sdk_dependencies"};
  for (const auto& [dependency, spec] : *dependencies->objectValue()) {
    if (PrivacyPolicyGenerator::thirdPartyTable().count(dependency))
      collected.attributions.push_back({"sdk", dependency, std::string("pubspec.yaml")});
    else if (PrivacyPolicyGenerator::localStorageSdks().count(dependency))
      profile.localOnlySdks.push_back(dependency);
  }
  if (!collected.attributions.empty()) profile.categories.push_back(std::move(collected));
  return profile;
}

}  // namespace tw
