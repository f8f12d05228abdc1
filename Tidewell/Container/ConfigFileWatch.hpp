#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace tw {

// Watches one folder (not its sub-folders) for files written, renamed or deleted in it, and calls
// the handler with the changed name on its own thread. Stands in for an event source opened on
// the folder for event notification only.
class ConfigFileWatch {
 public:
  using Handler = std::function<void(const std::string& name)>;

  // Nothing when the folder cannot be watched.
  static std::unique_ptr<ConfigFileWatch> open(const std::filesystem::path& folder, Handler handler);
  ~ConfigFileWatch();  // stops the thread and closes the descriptors
  ConfigFileWatch(const ConfigFileWatch&) = delete;
  ConfigFileWatch& operator=(const ConfigFileWatch&) = delete;

 private:
  ConfigFileWatch(int inotifyFd, int stopFd, Handler handler);
  void run();

  int inotifyFd_;
  int stopFd_;
  Handler handler_;
  std::thread thread_;
};

}  // namespace tw
