#pragma once
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/StateStore.hpp"

namespace tw::LinkFile {

// A link file keyed by app id, each entry an object decoded by a store's own `decode` (which throws
// on a member of the wrong type) and encoded back by its `encode`.
template <class Entry>
struct AppEntryCodec {
  Entry (*decode)(const JSONValue&);
  JSONValue (*encode)(const Entry&);
};

// Every entry of the file; a missing or undecodable file (one bad entry is enough) reads as nullopt.
template <class Entry>
std::optional<std::map<std::string, Entry>> readAppEntries(const std::filesystem::path& file,
                                                           const AppEntryCodec<Entry>& codec) {
  const std::optional<std::string> bytes = detail::readStateFile(file);
  if (!bytes) return std::nullopt;
  try {
    const JSONValue json = JSONValue::parse(*bytes);
    const JSONValue::Object* apps = json.objectValue();
    if (!apps) return std::nullopt;
    std::map<std::string, Entry> entries;
    for (const auto& [appId, value] : *apps) {
      if (!value.objectValue()) return std::nullopt;
      entries.emplace(appId, codec.decode(value));
    }
    return entries;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

template <class Entry>
std::optional<Entry> readAppEntry(const std::filesystem::path& file, const std::string& appId,
                                  const AppEntryCodec<Entry>& codec) {
  auto entries = readAppEntries(file, codec);
  if (!entries) return std::nullopt;
  auto found = entries->find(appId);
  if (found == entries->end()) return std::nullopt;
  return found->second;
}

// Read-modify-write under `lock`: stores the entry with provisionedAt = clock(), keeps the other apps'
// entries, and replaces an undecodable file. Throws the file system's error.
template <class Entry>
void writeAppEntry(const std::filesystem::path& folder, const char* fileName, const std::string& appId, Entry entry,
                   const std::function<double()>& clock, const AppEntryCodec<Entry>& codec, std::mutex& lock) {
  std::lock_guard held(lock);
  std::map<std::string, Entry> entries = readAppEntries(folder / fileName, codec).value_or(std::map<std::string, Entry>{});
  entry.provisionedAt = clock();
  entries[appId] = entry;
  JSONValue json = JSONValue::object();
  for (const auto& [id, value] : entries) json.set(id, codec.encode(value));
  std::filesystem::create_directories(folder);
  AtomicFile::write(AtomicFile::encodeJSON(json), folder / fileName);
}

}  // namespace tw::LinkFile
