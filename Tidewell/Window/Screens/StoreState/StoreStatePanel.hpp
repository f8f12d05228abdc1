#pragma once
// One platform's panel of the Store tab: the header with the store id, the age and the refresh
// buttons, then the body: what is missing and how to fix it, the banners, and the tables. Rebuilt
// from the model whenever a field it shows changes.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/StoreState/StorePanelChrome.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QVBoxLayout;

namespace tw {

class StoreStateModel;

// What the panels ask of the screen around them.
struct StorePanelHooks {
  // A manual step of the detail screen ("playApiAccess", "playCreateApp"); whether `app` applies.
  std::function<void(const std::string& kind, bool forApp)> openManualStep;
  // The bundle-id registration sheet of the detail screen.
  std::function<void()> openRegisterBundle;
  // The Sync from App Store Connect sheet, asked for through the navigation model.
  std::function<void()> requestSyncAsc;
  std::function<void(const std::string& url)> openWebPage;
  StoreClock clock;
};

class StoreStatePanel final : public QWidget {
 public:
  static constexpr const char* appStoreConnectApps = "https://appstoreconnect.apple.com/apps";

  // `hooks` belong to the screen around the panel and outlive it.
  StoreStatePanel(Platform platform, StoreStateModel& model, WindowContext context, const StorePanelHooks& hooks,
                  QWidget* parent = nullptr);
  ~StoreStatePanel() override;

  Platform platform() const { return platform_; }
  // How many times the panel was built; the tests see a rebuild through it.
  int builds() const { return builds_; }
  void rebuild();

  // The age after which the header's age label turns orange: the setting's minutes, clamped to
  // 1...1440, in seconds.
  static double staleAfterSeconds(std::int64_t staleAfterMinutes);

 private:
  QWidget* buildHeader(QWidget* parent);
  QWidget* buildMeta(QWidget* parent);
  QWidget* buildActions(QWidget* parent);
  void buildBody(QVBoxLayout* layout, QWidget* parent);
  void buildPlayContent(QVBoxLayout* layout, QWidget* parent);
  void buildAscContent(QVBoxLayout* layout, QWidget* parent);
  QWidget* connectPlayRow(QWidget* parent);
  QWidget* createOnPlayRow(QWidget* parent);
  QWidget* connectAscRow(QWidget* parent);
  QWidget* createOnAscRow(QWidget* parent);
  bool keyAvailable() const;
  std::optional<std::string> projectIdentifier() const;
  bool hasState() const;
  std::string refreshTooltip() const;
  // Whether a change of the field alters what this platform's panel shows.
  bool shows(int field) const;
  StoreClock panelClock() const;

  Platform platform_;
  StoreStateModel& model_;
  WindowContext context_;
  const StorePanelHooks& hooks_;
  std::uint64_t observer_ = 0;
  QWidget* content_ = nullptr;
  bool rebuildQueued_ = false;
  int builds_ = 0;
};

}  // namespace tw
