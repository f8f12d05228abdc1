#pragma once
// The model behind one app's Metadata tab: which platform and locale are edited, that locale's
// listing as last read, the App Store's app-wide records, the locale tabs, where the last App
// Store Connect pull differs, the fields' editing sessions, the push and the locale operations.
// Lives on the GUI thread; every read and write runs off it, and a load that a newer one
// overtook is dropped. Loading never writes into the project.
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Metadata/LocaleMetadata.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"
#include "TWDomain/StoreSync/MetadataDivergence.hpp"
#include "TWDomain/StoreSync/PulledListingRecord.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldConfig.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldSession.hpp"

class QTimer;

namespace tw {

class AppServices;
class AscPullUIModel;
class MetadataGeneration;
class PlayPullUIModel;

class MetadataTabModel final : public QObject {
  Q_OBJECT

 public:
  using PendingEdit = MetadataFieldSession::PendingEdit;
  using Divergence = MetadataDivergence::Divergence;

  struct PushConfirmation {
    std::vector<std::string> fields;
    std::string locale;
    Platform platform = Platform::android;
    bool operator==(const PushConfirmation&) const = default;
  };

  struct PullLastEntry {
    struct Stamp {
      std::optional<std::int64_t> mtime;
      std::optional<std::int64_t> size;
      bool operator==(const Stamp&) const = default;
    };
    std::string bundle;
    std::optional<Stamp> stamp;
    std::optional<AscPullLast> value;
    bool operator==(const PullLastEntry&) const = default;
  };

  // One read, built off the GUI thread and applied on it.
  struct Snapshot {
    Platform platform = Platform::android;
    std::string locale;
    std::vector<std::string> availableLocales;
    std::optional<LocaleMetadata> metadata;
    bool missingLocale = false;
    std::optional<std::string> loadError;
    std::optional<IosGlobalMetadata> iosGlobal;
    std::optional<IosReviewInformation> reviewInfo;
    std::optional<PullLastEntry> pullLast;
  };

  struct BlockerEntry {
    std::string key;
    PendingEdit state;
    bool operator==(const BlockerEntry&) const = default;
  };

  static constexpr int reloadDelayMs = 400;
  static constexpr int pushSettlePasses = 20;
  static constexpr int pushSettleStepMs = 100;

  MetadataTabModel(std::shared_ptr<AppServices> services, AppSummary app,
                   std::optional<Platform> platform = std::nullopt, QObject* parent = nullptr);
  ~MetadataTabModel() override;

  // ---- What the views read ----
  AppSummary app() const;
  Platform platform() const { return platform_; }
  const std::string& locale() const { return locale_; }
  const std::optional<LocaleMetadata>& metadata() const { return metadata_; }
  const std::optional<IosGlobalMetadata>& iosGlobal() const { return iosGlobal_; }
  const std::optional<IosReviewInformation>& reviewInfo() const { return reviewInfo_; }
  bool missingLocale() const { return missingLocale_; }
  const std::optional<std::string>& loadError() const { return loadError_; }
  const std::optional<Platform>& loadedPlatform() const { return loadedPlatform_; }
  const std::optional<std::string>& loadedLocale() const { return loadedLocale_; }
  std::uint64_t loadGeneration() const { return loadGeneration_; }
  bool localeBusy() const { return localeBusy_; }
  const std::optional<AscPullLast>& lastPulled() const { return lastPulled_; }
  const std::vector<Divergence>& divergences() const { return divergences_; }
  const std::set<std::string>& acknowledged() const { return acknowledged_; }
  const std::vector<std::string>& availableLocales() const { return availableLocales_; }
  const std::set<std::string>& removedLocales() const { return removedLocales_; }
  bool pushing() const { return pushing_; }
  const std::optional<PushConfirmation>& pushConfirmation() const { return pushConfirmation_; }
  const std::map<std::string, std::set<std::string>>& backfilledByLocale() const { return backfilledByLocale_; }
  // The two stores' pull models, owned for the tab's life.
  PlayPullUIModel& playPull() const { return *playPull_; }
  AscPullUIModel& ascPull() const { return *ascPull_; }
  // AI generation of one field or the whole listing of the selected platform and locale.
  MetadataGeneration& generation() const { return *generation_; }
  // Whether the selected platform's store pull is possible.
  bool pullAvailable() const;

  bool isStale() const;
  Platform displayedPlatform() const { return loadedPlatform_.value_or(platform_); }
  std::string displayedLocale() const { return loadedLocale_.value_or(locale_); }

  MetadataStore makeStore() const;
  std::set<std::string> scaffoldedLocales() const;
  std::string metadataFolder(const std::string& locale, std::optional<Platform> platform = std::nullopt) const;
  std::vector<std::string> backfilledFieldsForShownLocale() const;
  std::optional<std::string> appPrivacyPolicyUrl() const;
  std::optional<Divergence> divergence(const std::string& field) const;

  // ---- Loading and switching ----
  // Reads the current platform and locale off the GUI thread; `done` runs once it was applied or
  // dropped for a newer load.
  void load(std::function<void()> done = {});
  void setPlatform(Platform platform);
  void setLocale(const std::string& locale);
  // Reloads 0.4 s after the last metadata file change under the app's folder while started.
  void startWatchingFileEvents();
  void stopWatchingFileEvents();
  bool watchingFileEvents() const { return watcher_.joinable(); }

  static Snapshot readSnapshot(const MetadataStore& store, Platform platform, const std::string& locale,
                               const std::set<std::string>& scaffolded, const std::filesystem::path& projectRoot,
                               const std::filesystem::path& stateRoot, const std::optional<std::string>& bundleId,
                               const std::optional<PullLastEntry>& cached);
  static PullLastEntry loadPullLast(const std::filesystem::path& root, const std::string& bundleId,
                                    const std::optional<PullLastEntry>& previous);

  // ---- Divergences ----
  void refreshDivergences();
  void keepLocal(const Divergence& divergence);
  void clearBackfilled(const std::optional<std::string>& field, const std::optional<std::string>& locale = std::nullopt);
  // Writes the pulled value of a listing field into the project, holding the content lane, then
  // reloads.
  void useAscValue(const Divergence& divergence);

  // ---- Fields ----
  // The editing session of a listing field of the shown listing, made on first use and kept
  // while the model lives; it takes the loaded field over.
  MetadataFieldSession* listingSession(const MetadataFieldConfig& config);
  // The session of an App Store app-wide field: the copyright, or a review-information field.
  MetadataFieldSession* appWideSession(const MetadataFieldConfig& config, bool reviewInformation);
  MetadataFieldSession* session(const std::string& editKey) const;
  std::map<std::string, PendingEdit> pendingEdits() const;
  using SaveDone = MetadataFieldSession::SaveDone;
  void writeListingField(Platform platform, const std::string& locale, const std::string& field,
                         const std::string& content, const std::optional<std::string>& prevHash, SaveDone done);
  void writeIosGlobalField(const std::string& field, const std::string& content,
                           const std::optional<std::string>& prevHash, SaveDone done);
  void writeReviewInformationField(const std::string& field, const std::string& content,
                                   const std::optional<std::string>& prevHash, SaveDone done);

  // ---- Privacy-policy URL ----
  // Why a typed address cannot be saved (after trimming), or none.
  static std::optional<std::string> privacyUrlProblem(const std::string& trimmed);
  // Checks and saves the app's one privacy-policy URL (both stores) holding the content lane, then
  // rescans; `done` hears the failure text, or none.
  void savePrivacyUrl(const std::string& draft, std::function<void(std::optional<std::string>)> done);

  // ---- Push ----
  std::vector<BlockerEntry> pushBlockers(Platform platform, const std::string& locale) const;
  static std::string describePendingEdit(const BlockerEntry& blocker);
  static std::string describeMetadataPushError(const std::exception& error);
  // Settles autosaves, refuses blocked fields, runs the dry run and asks for confirmation.
  void push();
  // Sends exactly the confirmed fields; stops when the listing no longer yields that list.
  void confirmPush();
  void cancelPush();

  // ---- Locales ----
  void scaffoldLocale();
  void addLocale(const std::string& code, Platform platform);
  void deleteLocale(const std::string& code, Platform platform);

 Q_SIGNALS:
  void changed();

 private:
  void applySnapshot(Snapshot snapshot);
  void syncAppWide(const std::string& editKey, MetadataFieldSession* field);
  std::vector<std::string> appLocales(Platform platform, const AppSummary& app) const;
  void fileEventArrived();
  void settlePush(Platform platform, std::string locale, int pass);
  void runDryRun(Platform platform, std::string locale);
  void toast(int tone, const std::string& title, const std::optional<std::string>& detail = std::nullopt) const;
  void runLocaleOperation(const std::string& failureTitle, std::function<std::optional<std::string>()> body,
                          std::function<void(bool)> after);
  void runEdit(std::string key, std::function<MetadataField()> work, SaveDone done);
  void notify() { Q_EMIT changed(); }

  std::shared_ptr<AppServices> services_;
  AppSummary initialApp_;
  Platform platform_ = Platform::android;
  std::string locale_;
  std::optional<LocaleMetadata> metadata_;
  std::optional<IosGlobalMetadata> iosGlobal_;
  std::optional<IosReviewInformation> reviewInfo_;
  bool missingLocale_ = false;
  std::optional<std::string> loadError_;
  std::optional<Platform> loadedPlatform_;
  std::optional<std::string> loadedLocale_;
  std::uint64_t loadGeneration_ = 0;
  bool localeBusy_ = false;
  std::optional<AscPullLast> lastPulled_;
  std::vector<Divergence> divergences_;
  std::set<std::string> acknowledged_;
  std::vector<std::string> availableLocales_;
  std::set<std::string> removedLocales_;  // "<platform word>:<code>"
  std::map<Platform, std::string> lastLocaleByPlatform_;
  bool pushing_ = false;
  std::optional<PushConfirmation> pushConfirmation_;
  std::optional<PullLastEntry> pullLastEntry_;
  std::map<std::string, std::set<std::string>> backfilledByLocale_;
  std::map<std::string, MetadataFieldSession*> sessions_;
  std::uint64_t writeCounter_ = 0;

  QTimer* reload_;
  PlayPullUIModel* playPull_;
  AscPullUIModel* ascPull_;
  MetadataGeneration* generation_;
  bool playAvailable_ = false;
  bool ascAvailable_ = false;
  std::jthread watcher_;
};

}  // namespace tw
