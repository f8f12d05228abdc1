#pragma once
#include <concepts>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "TWCore/JSONValue.hpp"

namespace tw {

// A small record remembered between launches in its own JSON file. The record spells its keys in
// snake case ("schema_version", "last_runs", ...) and writes its dates with
// ISODate::encodePlainJSON / reads them with ISODate::decodePlainJSON; fromJSON throws (any
// exception) when the tree does not describe a record.
template <class T>
concept VersionedState = requires(const T& value, const JSONValue& json) {
  { T::currentSchemaVersion } -> std::convertible_to<long long>;
  { value.schemaVersion } -> std::convertible_to<long long>;
  { value.toJSON() } -> std::convertible_to<JSONValue>;
  { T::fromJSON(json) } -> std::convertible_to<T>;
};

namespace detail {
// The bytes of a whole file, or nothing when it cannot be read.
std::optional<std::string> readStateFile(const std::filesystem::path& url);
// Copies an undecodable file to "<name>.corrupt" beside it and logs what happened.
void quarantineStateFile(const std::filesystem::path& url);
void writeStateFile(const std::filesystem::path& url, const JSONValue& tree);
void removeStateFile(const std::filesystem::path& url);
}  // namespace detail

// Owns one state file. Operations run one at a time, each to its end (an update reads, changes
// and writes without another operation in between). A missing file, a file of another schema
// version and a file that does not decode all read as no state; only the undecodable one is copied
// aside and logged. Nothing is cached: every load reads the file afresh.
template <VersionedState T>
class StateStore {
 public:
  explicit StateStore(std::filesystem::path url) : url_(std::move(url)) {}
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  const std::filesystem::path& url() const { return url_; }

  // The stored record of the current schema version, or nothing. Never throws.
  std::optional<T> load() {
    std::lock_guard lock(mutex_);
    return loadLocked();
  }

  // Writes the record atomically, with the mode AtomicFile gives it (0600 under the data root).
  // Throws the record's encoding error or the write error (the file is then unchanged).
  void save(const T& value) {
    std::lock_guard lock(mutex_);
    detail::writeStateFile(url_, value.toJSON());
  }

  // Starts from the stored record, or from `fallback` when there is none; applies `mutation`
  // (which must not call back into this store), writes the result and returns it. Throws what
  // `save` throws.
  template <class Mutation>
  T update(T fallback, Mutation&& mutation) {
    std::lock_guard lock(mutex_);
    T value = loadLocked().value_or(std::move(fallback));
    std::forward<Mutation>(mutation)(value);
    detail::writeStateFile(url_, value.toJSON());
    return value;
  }

  // Deletes the file; every failure is ignored. A quarantined copy stays.
  void remove() {
    std::lock_guard lock(mutex_);
    detail::removeStateFile(url_);
  }

 private:
  std::optional<T> loadLocked() {
    std::optional<std::string> bytes = detail::readStateFile(url_);
    if (!bytes) return std::nullopt;
    std::optional<T> value;
    try {
      value.emplace(T::fromJSON(JSONValue::parse(*bytes)));
    } catch (...) {
      detail::quarantineStateFile(url_);
      return std::nullopt;
    }
    // Older and newer versions alike read as no state; no migration.
    if (static_cast<long long>(value->schemaVersion) != static_cast<long long>(T::currentSchemaVersion)) {
      return std::nullopt;
    }
    return value;
  }

  std::filesystem::path url_;
  std::mutex mutex_;
};

}  // namespace tw
