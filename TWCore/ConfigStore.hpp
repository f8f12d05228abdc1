#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "TWCore/SettingsPatch.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {

class EventBus;

// The one owner of config.json. Operations run one after another (file work included, so no
// read-modify-write is lost); change events go out after the operation has finished. Every
// configuration handed out is the normalized form; the stored form never leaves the store.
class ConfigStore {
 public:
  // The file's modification time and size as last read or written.
  struct DiskStamp {
    std::chrono::system_clock::time_point mtime{};
    std::int64_t size = 0;
    bool operator==(const DiskStamp&) const = default;
  };

  // Writes the bytes of config.json to the file; throws what the file system reports.
  using FileWriter = std::function<void(std::string_view bytes, const std::filesystem::path& file)>;

  // Without a writer the file is written atomically (AtomicFile).
  explicit ConfigStore(TWPaths paths, std::shared_ptr<EventBus> bus = nullptr, FileWriter writer = nullptr);
  ~ConfigStore();
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  // root/config.json with up to 16 symbolic links followed.
  std::filesystem::path configFileURL() const;
  // Nothing when the file's attributes cannot be read (no file).
  std::optional<DiskStamp> readDiskStamp() const;
  // True when the last load found no file.
  bool isFirstRun() const;

  // Whether the file changed since the store last read or wrote it; false before the first load.
  bool hasChangedOnDisk();
  // Reads the file only when its stamp changed. Throws ConfigDecodingError, TWConfigError (blank
  // or duplicate roots) or std::filesystem::filesystem_error (reading).
  TWConfig ensureLoaded();
  TWConfig config() { return ensureLoaded(); }
  // As ensureLoaded, for readers on every call: while the file's stamp is unchanged it hands out
  // the kept normalized configuration itself, after one stat and without waiting for an
  // operation or copying anything. Throws as ensureLoaded.
  std::shared_ptr<const TWConfig> current();
  // Reads the file whatever the stamp says; a failure keeps the configuration held before.
  TWConfig reload();
  // Writes the loaded (stored) form back; in the first-run state this writes the defaults.
  TWConfig normalizeAndSave();
  // Writes the configuration as given and makes it the stored form. Publishes nothing. Top-level
  // keys of the file that the model does not know, as last read, are written back with it.
  void save(const TWConfig& config);

  // Replaces the whole configuration, keeping the stored agent section (and store-state section
  // and coding agent where the new one lacks them). Overwrites a file that no longer decodes,
  // after keeping its bytes as config.json.corrupt.
  TWConfig replace(TWConfig config);
  // Checks the roots (no blank path, no folder twice) before anything is read and stores each
  // path as given, trimmed ("~/Apps" stays "~/Apps"); a root passed back in its expanded form
  // keeps the text stored for it. Returns the roots as saved.
  std::vector<TWConfig::PortfolioRoot> setPortfolioRoots(const std::vector<TWConfig::PortfolioRoot>& roots);
  TWConfig applyGeneral(const GeneralPatch& patch);
  TWConfig updateAgent(const TWConfig::Agent& agent);
  TWConfig updateCredentials(const CredentialsPatch& patch);

 private:
  enum class Announcement { roots, settings, rootsThenSettings };

  // Callers hold operationMutex_.
  TWConfig loadLocked();
  void saveLocked(const TWConfig& config);
  TWConfig mutateLocked(const std::function<void(TWConfig&)>& change);
  void keepUndecodableCopyLocked();
  // Callers hold stateMutex_: makes what raw_ and diskStamp_ now say the kept snapshot.
  void publishLocked(std::optional<TWConfig> normalized = std::nullopt);
  void announce(Announcement announcement);

  const TWPaths paths_;
  const std::shared_ptr<EventBus> bus_;
  const FileWriter writer_;

  // Orders whole operations, file work included.
  std::mutex operationMutex_;
  // Guards the fields below; held only while they are read or set.
  mutable std::mutex stateMutex_;
  std::optional<TWConfig> raw_;
  // Written by hand into the file: kept so that a save does not drop them.
  JSONValue::Object unknownKeys_;
  std::optional<DiskStamp> diskStamp_;
  bool isFirstRun_ = false;

  // The normalized form of raw_ and the stamp it was read or written with, swapped whole.
  struct Snapshot {
    TWConfig normalized;
    std::optional<DiskStamp> stamp;
  };
  std::atomic<std::shared_ptr<const Snapshot>> snapshot_;
};

}  // namespace tw
