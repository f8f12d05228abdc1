// The listing stages: the App Store texts through the metadata skill, and the store art mirrored
// from Android and published into the fastlane folders.
#include "TWCore/BlockingIO.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "TWDomain/Handoffs/SkillHandoff.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/Release/ShipIosStages.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

// "slot count" pairs above zero, by slot id; "nothing new" when none is left.
std::string countSummary(const std::map<std::string, std::int64_t>& counts) {
  std::string text;
  for (const auto& [slot, count] : counts) {
    if (count <= 0) continue;
    text += (text.empty() ? "" : ", ") + slot + " " + DomainText::decimal(count);
  }
  return text.empty() ? "nothing new" : text;
}

}  // namespace

void ShipIosStages::runMetadata(const std::string& locale, std::stop_token stop) const {
  HandoffService::Request request;
  request.appId = app_.id;
  request.portfolio = false;
  request.feature = "metadata_writeback";
  request.params = {{"platform", "ios"}, {"locale", locale}, {"scope", "all"}};
  request.inject = true;
  request.openPanel = true;
  request.restart = true;
  request.evict = true;
  const HandoffService::Started started = deps_.startHandoff(request, app_, projectRoot_, context_);
  log("  sent " + started.prompt.skillCommand.value_or("metadata_writeback") +
      " to the coding-agent panel — waiting for the files…");
  MetadataGenMarkerStore::validate("ios", locale, "all");
  const std::filesystem::path marker = MetadataGenMarkerStore::markerURL(projectRoot_, "ios", locale, "all");
  const bool found = DoneMarkerWatcher::waitForFile(marker, limits_.metadataTimeout, limits_.metadataPoll, stop);
  if (stop.stop_requested()) throw AgentError::cancelled();
  if (!found) throw AgentError::timeout(std::chrono::duration<double>(limits_.metadataTimeout).count());
}

ShipIosStages::ArtResult ShipIosStages::mirrorAndPublish(const std::filesystem::path& projectRoot,
                                                         const std::string& locale) {
  const AssetStore store(projectRoot);
  ArtResult result;
  result.targetFileCount = store.mirrorTargetFileCount(Platform::android, Platform::ios, std::nullopt, std::nullopt);
  // All or nothing: one iOS image a mirror would replace keeps every Android image out.
  if (result.targetFileCount == 0)
    result.mirrored = store.mirror(Platform::android, Platform::ios, std::nullopt, std::nullopt);
  AssetStore::Counts skipped;
  result.published = store.publish(locale, {}, Platform::ios, skipped);
  return result;
}

void ShipIosStages::runAssets(const std::string& locale) const {
  const ArtResult art = BlockingIO::run([&] { return mirrorAndPublish(projectRoot_, locale); });
  if (art.targetFileCount > 0)
    log("  mirror skipped: " + DomainText::decimal(art.targetFileCount) +
        " existing iOS source file(s) would have been overwritten — publishing the iOS sources as they are");
  log("  mirrored: " + countSummary(art.mirrored));
  log("  published to " + locale + ": " + countSummary(art.published) + " (launcher icons ride along)");
}

}  // namespace tw
