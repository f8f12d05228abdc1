#pragma once
#include <sys/types.h>

#include <cstdint>

namespace tw {

// Decides what a signal meant for a child that leads its own process group may safely reach: the
// whole group, or nothing when the pid no longer leads a group or is the application's own group.
struct GroupKill {
  GroupKill() = delete;

  struct Target {
    enum class Kind { group, pidOnly, gone };
    Kind kind = Kind::gone;
    std::int32_t groupID = 0;  // for `group`

    static Target group(std::int32_t id) { return {Kind::group, id}; }
    static Target pidOnly() { return {Kind::pidOnly, 0}; }
    static Target gone() { return {Kind::gone, 0}; }
    bool operator==(const Target& other) const {
      return kind == other.kind && (kind != Kind::group || groupID == other.groupID);
    }
  };

  // Refusals are appended to the file named by TW_GROUPKILL_TRACE_FILE when it is set and not empty,
  // with the caller's location.
  // (The builtins rather than std::source_location: clang 14 cannot compile libstdc++'s.)
  static Target target(std::int32_t pid, const char* callerFile = __builtin_FILE(),
                       int callerLine = __builtin_LINE());
};

}  // namespace tw
