#pragma once
// What a pull control hands its host to open a pull sheet; every opening has a fresh id, so it
// shows a fresh sheet.
#include <string>

#include "Tidewell/Window/Screens/Metadata/PullToastItem.hpp"

namespace tw {

struct PlayPullModalState {
  std::string id;
  PullLocaleScope localeScope = PullLocaleScope::all;
  bool operator==(const PlayPullModalState&) const = default;
};

struct AscPullModalState {
  std::string id;
  std::string source = "editable";
  PullLocaleScope localeScope = PullLocaleScope::all;
  bool operator==(const AscPullModalState&) const = default;
};

// A fresh random identifier for one opening.
std::string newPullModalID();

}  // namespace tw
