#pragma once
#include <cstddef>
#include <vector>

#include "Tidewell/Window/Kit/ConsoleLine.hpp"

namespace tw {

// Gathers the lines that arrive between two redraws and moves them into the visible list in one
// step, keeping that list bounded. Main thread only.
struct ConsoleLineBatcher {
  static constexpr std::size_t defaultLimit = 4000;
  static constexpr std::size_t trimSlack = 500;

  std::vector<ConsoleLine> pending;
  bool scheduled = false;

  // Moves what is pending into `visible`; true when a line moved. Once `visible` holds more than
  // limit + 500 lines, only the newest `limit` remain.
  bool flush(std::vector<ConsoleLine>& visible, std::size_t limit = defaultLimit);
};

}  // namespace tw
