#include "TWCore/TWLog.hpp"

#include <mutex>
#include <string>

#include <spdlog/sinks/stdout_sinks.h>

#include "TWCore/Brand.hpp"

namespace tw {

std::shared_ptr<spdlog::sinks::dist_sink_mt> TWLog::sinks() {
  static const auto shared = [] {
    auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
    dist->add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    return dist;
  }();
  return shared;
}

TWLog::Logger TWLog::logger(std::string_view category) { return logger(Brand::bundleIdentifier, category); }

TWLog::Logger TWLog::logger(std::string_view subsystem, std::string_view category) {
  static std::mutex creating;
  std::string name;
  name.reserve(subsystem.size() + 1 + category.size());
  name.append(subsystem).append("/").append(category);

  std::lock_guard lock(creating);
  if (auto existing = spdlog::get(name)) return existing;
  auto channel = std::make_shared<spdlog::logger>(name, sinks());
  // Picks up the global level and registers the channel so that spdlog::set_level reaches it.
  spdlog::initialize_logger(channel);
  return channel;
}

}  // namespace tw
