#pragma once
#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tw {

class MainQueueBridge;
class RunTabModel;
struct AppSummary;
struct WindowContext;

// The Run tab models of the window, one per app, made on first use and kept while the window
// lives, so a run, its console and the device list outlast the tab's views. Hands every device
// change to each model and every run change to its app's model, none lost between two turns.
class RunTabModels final : public QObject {
  Q_OBJECT

 public:
  // The window's one instance, kept by the bridge.
  static RunTabModels& of(const WindowContext& context);

  explicit RunTabModels(const WindowContext& context);
  ~RunTabModels() override;

  RunTabModel& model(const AppSummary& app);
  RunTabModel* find(const std::string& appID) const;
  // Drops a deleted app's model.
  void forget(const std::string& appID);

 Q_SIGNALS:
  // A device change was applied; the shown tab fetches the list again.
  void devicesChanged();

 private:
  void servicesChanged(int property);
  void applyDeviceChanges();
  void applyRunChanges();

  struct Context;
  std::unique_ptr<Context> context_;
  std::map<std::string, RunTabModel*> models_;
  std::int64_t devicesSeen_ = 0;
  std::int64_t runsSeen_ = 0;
};

}  // namespace tw
