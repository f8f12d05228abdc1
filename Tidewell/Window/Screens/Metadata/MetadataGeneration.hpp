#pragma once
// Listing text written by a coding agent: one field, or the whole listing of a platform and
// locale ("all"). A generation hands the metadata skill to the app's agent session, then waits
// for the skill's done marker, reloads the listing and says so. A field and the whole listing of
// the same platform and locale never run at once. Lives on the GUI thread; the hand-off and every
// marker read run off it.
#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"

class QTimer;

namespace tw {

class AppServices;
class ToastPresenter;

class MetadataGeneration final : public QObject {
  Q_OBJECT

 public:
  enum class GenStatus { idle, starting, running, done, error };

  // What is being edited when a generation starts.
  struct Target {
    Platform platform = Platform::android;
    std::string locale;
    AppSummary app;
  };

  struct Backend {
    // Blocking; throws AppServices::HandoffTakeoverDeclined when the running hand-off is kept.
    std::function<void(const HandoffService::Request&, const AppSummary&, const std::filesystem::path&)> startHandoff;
    std::function<std::optional<MetadataGenMarker>(const std::filesystem::path& root, const std::string& platform,
                                                   const std::string& locale, const std::string& scope)>
        readMarker;
    std::function<void(const std::filesystem::path& root, const std::string& platform, const std::string& locale,
                       const std::string& scope)>
        clearMarker;
    std::shared_ptr<ToastPresenter> toasts;
    std::chrono::milliseconds pollInterval{1500};
    std::chrono::milliseconds timeout{std::chrono::minutes(15)};
    std::chrono::milliseconds doneHold{1400};
  };
  static Backend forServices(std::shared_ptr<AppServices> services);

  // `target` reads the tab's platform, locale and app; `reload` reloads the listing, then runs its argument.
  MetadataGeneration(Backend backend, std::function<Target()> target,
                     std::function<void(std::function<void()>)> reload, QObject* parent = nullptr);
  ~MetadataGeneration() override;

  std::string generationKey(const std::string& scope) const;
  GenStatus status(const std::string& scope) const;
  bool isBlocked(const std::string& scope) const;
  void generate(const std::string& scope);

 Q_SIGNALS:
  void changed();

 private:
  struct Wait {
    std::string scope;
    std::string platformWord;
    std::string locale;  // where the marker is written
    std::filesystem::path root;
    std::chrono::steady_clock::time_point deadline;
    QTimer* timer = nullptr;
    bool reading = false;
  };
  void setStatus(const std::string& key, GenStatus status);
  void started(const std::string& key, const std::string& scope, const Target& target);
  void poll(const std::string& key);
  void finished(const std::string& key, const MetadataGenMarker& marker);
  void endWait(const std::string& key);
  void toast(int tone, const std::string& title, const std::optional<std::string>& detail) const;

  Backend backend_;
  std::function<Target()> target_;
  std::function<void(std::function<void()>)> reload_;
  std::map<std::string, GenStatus> states_;
  std::map<std::string, Wait> waits_;
};

}  // namespace tw
