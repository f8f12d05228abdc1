#pragma once
// The listing tools: metadata_get, metadata_set, metadata_push and the two locale tools. Each
// maker takes exactly what its handler needs, so the registration can hand over shared services
// and function objects without the container.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWDomain/Metadata/LocaleMetadata.hpp"
#include "TWDomain/Metadata/MetadataPushFlow.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

class ConfigStore;
class LockManager;
class ProjectLanes;
struct MetadataPushService;

namespace AgentBindings {

// Sources of metadata_get that belong to services not always present. An empty function reads
// as "no record", which the tool answers as an empty list or object.
struct MetadataReadSources {
  // The divergences between the local iOS listings and the last App Store Connect pull of
  // `bundleId`, as agent objects (locale, field, local, pulled, ackKey, useAscValueBlocked), in
  // the order of `locales`. A locale whose listing could not be read comes with none.
  std::function<JSONValue::Array(const TWPaths& paths, const std::string& bundleId,
                                 const std::optional<std::string>& privacyPolicyUrl,
                                 const std::vector<std::pair<std::string, std::optional<LocaleMetadata>>>& locales)>
      divergences;
  // The listing-generation marker of (project, "android"/"ios", locale, scope) as its encoded
  // record, or none when there is no marker.
  std::function<std::optional<JSONValue>(const std::filesystem::path& project, const std::string& platform,
                                         const std::string& locale, const std::string& scope)>
      generationMarker;
};

// What follows a live push: the App Store Connect state re-synced (force) and a portfolio rescan.
// Either may be empty; their outcomes never change the answer.
struct MetadataPushFollowUps {
  std::function<void(const std::string& bundleId)> ascResync;
  std::function<void()> rescan;
};

// One locale's listing: Android {locale, title, short_description, full_description, video,
// changelogs}; iOS {locale, name, subtitle, description, keywords, promotional_text,
// release_notes, support_url, marketing_url, backfilledFields}.
JSONValue metadataJSON(const LocaleMetadata& listing);
// The review information; demo_password only as {set, hash}.
JSONValue reviewInformationJSON(const IosReviewInformation& review);

Handler metadataGetHandler(detail::AppResolver resolver, std::shared_ptr<ConfigStore> configStore, TWPaths paths,
                           MetadataReadSources sources = {});
Handler metadataSetHandler(detail::AppResolver resolver, std::shared_ptr<ConfigStore> configStore,
                           std::shared_ptr<ProjectLanes> lanes, std::shared_ptr<const LockManager> locks = {});
Handler metadataPushHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                            std::shared_ptr<const MetadataPushService> service,
                            std::shared_ptr<MetadataPushFlow::Flight> flight, std::shared_ptr<const LockManager> locks,
                            MetadataPushFollowUps followUps = {});
Handler metadataLocaleScaffoldHandler(detail::AppResolver resolver, std::shared_ptr<ConfigStore> configStore,
                                      std::shared_ptr<ProjectLanes> lanes);
Handler metadataLocaleDeleteHandler(detail::AppResolver resolver, std::shared_ptr<ConfigStore> configStore,
                                    std::shared_ptr<ProjectLanes> lanes);

}  // namespace AgentBindings
}  // namespace tw
