#pragma once
#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>
#include <spdlog/sinks/dist_sink.h>

namespace tw {

// The factory of log channels. A channel is an spdlog logger named "subsystem/category"; all of
// them write through one shared sink set (standard error by default).
struct TWLog {
  using Logger = std::shared_ptr<spdlog::logger>;

  // A channel of the subsystem Brand::bundleIdentifier ("com.quorlin.tidewell").
  static Logger logger(std::string_view category);
  // A channel of another subsystem, e.g. Brand::appName for the "Tidewell" family.
  static Logger logger(std::string_view subsystem, std::string_view category);

  // The sinks every channel writes to; the application adds its file sink here at start.
  static std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks();
};

}  // namespace tw
