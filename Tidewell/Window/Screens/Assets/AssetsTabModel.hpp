#pragma once
// The model behind one app's Assets tab: the platform and store locale shown, the listing of the
// app's source and published store images, one error line per slot, the operations in flight,
// seat identities that follow swapped images, a mirror waiting for confirmation and the App Store
// screenshot-order check. Lives on the GUI thread; listing and every file operation run off it,
// file operations inside the app's content lane. Outcome toasts go to the application's toast
// queue and still appear when the tab closed meanwhile.
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Assets/AssetStore.hpp"

class QTimer;

namespace tw {

class AppServices;
struct ScreenshotOrderReport;
enum class ToastTone;

class AssetsTabModel final : public QObject {
  Q_OBJECT

 public:
  using SlotFiles = AssetStore::SlotFiles;
  using Listing = std::pair<SlotFiles, std::map<std::string, SlotFiles>>;

  struct MirrorConfirm {
    std::string slot;
    std::optional<std::string> filename;
    std::int64_t overwriteCount = 0;
    Platform from = Platform::android;
    Platform to = Platform::ios;
    std::string id() const { return slot + "/" + filename.value_or("*"); }
    bool operator==(const MirrorConfirm&) const = default;
  };

  // What a finished file operation shows.
  struct Outcome {
    ToastTone tone;
    std::string title;
    std::string detail;
  };

  static constexpr int reloadDelayMs = 600;

  AssetsTabModel(std::shared_ptr<AppServices> services, AppSummary app, std::optional<Platform> platform = std::nullopt,
                 QObject* parent = nullptr);
  ~AssetsTabModel() override;

  // ---- What the views read ----
  AppServices& services() const { return *services_; }
  const std::shared_ptr<AppServices>& sharedServices() const { return services_; }
  AppSummary app() const;
  Platform platform() const { return platform_; }
  const std::string& activeLocale() const { return activeLocale_; }
  std::vector<std::string> locales() const;
  const SlotFiles& source() const { return source_; }
  const std::map<std::string, SlotFiles>& publishedByLocale() const { return publishedByLocale_; }
  const std::map<std::string, std::string>& slotErrors() const { return slotErrors_; }
  int busyCount() const { return busyCount_; }
  bool busy() const { return busyCount_ > 0; }
  bool listingLoaded() const { return listingLoaded_; }
  std::uint64_t reloadGeneration() const { return reloadGeneration_; }
  const std::optional<MirrorConfirm>& mirrorConfirm() const { return mirrorConfirm_; }
  bool orderChecking() const { return orderChecking_; }

  std::vector<AssetFile> sourceFiles(const std::string& slot) const;
  std::vector<AssetFile> publishedFiles(const std::string& slot) const;
  std::string seatID(const std::string& slot, std::int64_t index) const;
  std::optional<std::string> sourceURL(const std::string& slot, const std::string& filename) const;
  std::optional<std::string> publishedURL(const std::string& slot, const std::string& filename) const;

  // ---- What the views set ----
  void setActiveLocale(const std::string& locale);
  void setMirrorConfirm(std::optional<MirrorConfirm> confirm);
  void selectPlatform(Platform platform);

  // ---- Listing ----
  // Lists the platform's images off the GUI thread; `done` runs once applied or dropped.
  void reload(std::function<void()> done = {});
  // Reloads 0.6 s after the last asset file event under the project while started.
  void startWatchingFileEvents();
  void stopWatchingFileEvents();
  bool watchingFileEvents() const { return watcher_.joinable(); }

  // ---- Image operations ----
  void upload(const std::vector<std::string>& paths, const std::string& slot, std::optional<std::int64_t> seat);
  void deleteSource(const std::string& slot, const std::string& filename);
  void deleteAllSources(const std::string& slot);
  // False, doing nothing, while another operation is in flight.
  bool swapSeats(const std::string& slot, std::int64_t from, std::int64_t to);
  void publish(const std::vector<std::string>& slots);
  void pullToSource(const std::vector<std::string>& slots);
  void pullToSource(const std::string& slot, const std::string& filename);
  void pushToPublished(const std::string& slot, const std::string& filename);
  void deletePublished(const std::string& slot, const std::vector<std::string>& filenames);
  void mirror(const std::string& slot, const std::optional<std::string>& filename);
  void confirmMirror();

  // ---- App Store Connect ----
  void checkScreenshotOrder(bool fix);
  // The toast of a finished check: "screenshots: " dropped from every line.
  static Outcome orderOutcome(const ScreenshotOrderReport& report, bool fix);

  // A deploy of the app holds its platform lock: project files must not change under it.
  static void refuseUnderDeployLock(const AppServices& services, const std::string& appId);

 Q_SIGNALS:
  void changed();

 private:
  using Work = std::function<std::optional<Outcome>()>;

  AssetStore store() const;
  void applyListing(Listing listing);
  void keepLocaleValid();
  void raiseBusy();
  void lowerBusy();
  void fileEventArrived();
  void runFileOperation(const std::string& failureTitle, const std::optional<std::string>& slot, Work work);
  void runMirror(const std::string& slot, const std::optional<std::string>& filename, Platform from, Platform to);
  void deleteEach(const std::string& failureTitle, const std::string& slot, std::vector<std::string> filenames,
                  bool published);
  void notify() { Q_EMIT changed(); }

  std::shared_ptr<AppServices> services_;
  AppSummary initialApp_;
  Platform platform_ = Platform::android;
  std::string activeLocale_ = "en-US";
  SlotFiles source_;
  std::map<std::string, SlotFiles> publishedByLocale_;
  std::map<std::string, std::string> slotErrors_;
  int busyCount_ = 0;
  bool listingLoaded_ = false;
  std::uint64_t reloadGeneration_ = 0;
  std::map<std::string, std::map<std::int64_t, std::string>> seatIDs_;
  mutable std::map<std::string, std::optional<std::string>> resolvedPaths_;
  std::optional<MirrorConfirm> mirrorConfirm_;
  bool orderChecking_ = false;

  QTimer* reloadTimer_;
  std::jthread watcher_;
};

}  // namespace tw
