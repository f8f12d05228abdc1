// The App Store Connect import of the iOS questionnaire answers.
#include <plist/plist.h>

#include <memory>

#include "TWDomain/ProjectText.hpp"
#include "TWDomain/XcodeBuildSettings.hpp"
#include "TWDomain/Questionnaires/IosAnswersImporter.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"

namespace tw {

namespace fs = std::filesystem;

std::optional<bool> QuestionnairesService::plistNonExemptEncryption(const fs::path& project) {
  const std::optional<std::string> bytes = ProjectText::readBytes(XcodeBuildSettings::runnerInfoPlist(project));
  if (!bytes) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &raw);
  const std::unique_ptr<void, void (*)(void*)> root(raw, [](void* node) { plist_free(static_cast<plist_t>(node)); });
  if (!raw || plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;
  plist_t node = plist_dict_get_item(raw, "ITSAppUsesNonExemptEncryption");
  if (!node) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return value != 0;
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return value != 0;
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return value != 0;
    }
    default:
      return std::nullopt;
  }
}

AscImportReport QuestionnairesService::importFromAppStoreConnect(const fs::path& project, bool overwrite,
                                                                 Instant now) const {
  const std::string bundleId = requireBundleIdAndKey(project);
  if (!stores.fetchAppInformation) throw QuestionnairesError::gate("App Store Connect is not available");
  IosAnswersImporter::Inputs inputs;
  inputs.appInfo = stores.fetchAppInformation(bundleId);
  const std::optional<IosStoreState> cached = stores.cachedState ? stores.cachedState(bundleId) : std::nullopt;
  inputs.plistNonExemptEncryption = plistNonExemptEncryption(project);
  if (cached && !cached->testflightBuilds.empty())
    inputs.latestBuildNonExemptEncryption = cached->testflightBuilds.front().usesNonExemptEncryption;
  if (AnswersIO::androidAnswersExists(project)) {
    try {
      inputs.androidAnswers = AnswersIO::readAndroid(project);
    } catch (const std::exception&) {
      // Without Play answers the privacy labels are simply not seeded.
    }
  }
  const IosAnswersImporter::Sections sections = IosAnswersImporter::buildSections(inputs);

  const fs::path file = answersFile(project, "ios");
  AscImportReport report;
  {
    const auto fileLock = answersLock(file);
    std::lock_guard lock(*fileLock);
    report.created = !AnswersIO::iosAnswersExists(project);
    std::optional<OrderedJSON> existing;
    if (!report.created) existing = AnswersIO::readIos(project);
    IosAnswersImporter::MergeResult merged = IosAnswersImporter::merge(existing, sections, overwrite, now);
    AnswersIO::writeIos(merged.document, project);
    report.applied = std::move(merged.applied);
    report.skipped = std::move(merged.skipped);
  }
  report.notes = sections.notes;
  if (onAnswersChanged) onAnswersChanged("ios", file);
  return report;
}

}  // namespace tw
