#include "TWDomain/Analytics/PlayInsightsStateStore.hpp"

#include "TWCore/AtomicFile.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/StateStore.hpp"
#include "TWDomain/Analytics/LinkFileMember.hpp"

namespace tw {

namespace {

// null reads as absent here; any other wrong type makes the file unreadable.
template <class Value>
std::optional<Value> playLinkMember(const JSONValue& json, const char* key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return std::nullopt;
  return LinkFile::member<Value>(json, key);
}

}  // namespace

std::optional<PlayInsightsState> PlayInsightsStateStore::read(const std::filesystem::path& dataRoot) {
  const std::optional<std::string> bytes = detail::readStateFile(dataRoot / fileName);
  if (!bytes) return std::nullopt;
  try {
    const JSONValue json = JSONValue::parse(*bytes);
    if (!json.objectValue()) return std::nullopt;
    PlayInsightsState state;
    if (const JSONValue* version = json["schema_version"]; version && !version->isNull()) {
      if (version->kind() != JSONValue::Kind::Int) return std::nullopt;
      state.schemaVersion = version->intValue();
    }
    state.bucketUri = playLinkMember<std::string>(json, "bucket_uri");
    state.developerAccountId = playLinkMember<std::string>(json, "developer_account_id");
    state.lastValidatedAt = playLinkMember<double>(json, "last_validated_at");
    if (state.schemaVersion != schemaVersion) return std::nullopt;
    return state;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void PlayInsightsStateStore::write(const std::filesystem::path& dataRoot, const std::optional<std::string>& bucketUri,
                                   const std::optional<std::string>& developerAccountId,
                                   std::optional<double> lastValidatedAt) {
  JSONValue json = JSONValue::object({{"schema_version", schemaVersion}});
  LinkFile::setMember(json, "bucket_uri", bucketUri);
  LinkFile::setMember(json, "developer_account_id", developerAccountId);
  LinkFile::setMember(json, "last_validated_at", lastValidatedAt);
  std::filesystem::create_directories(dataRoot);
  AtomicFile::write(AtomicFile::encodeJSON(json), dataRoot / fileName);
}

void PlayInsightsStateStore::save(const std::filesystem::path& dataRoot, const PlayInsightsState& state) {
  write(dataRoot, state.bucketUri, state.developerAccountId, state.lastValidatedAt);
}

}  // namespace tw
