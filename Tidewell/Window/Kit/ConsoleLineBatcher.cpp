#include "Tidewell/Window/Kit/ConsoleLineBatcher.hpp"

#include <iterator>

namespace tw {

bool ConsoleLineBatcher::flush(std::vector<ConsoleLine>& visible, std::size_t limit) {
  scheduled = false;
  if (pending.empty()) return false;
  visible.insert(visible.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
  pending.clear();  // keeps its capacity for the next burst
  if (visible.size() > limit + trimSlack) {
    visible.erase(visible.begin(), visible.end() - static_cast<long>(limit));
  }
  return true;
}

}  // namespace tw
