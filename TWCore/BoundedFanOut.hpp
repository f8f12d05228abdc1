#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace tw {

// Calls work(i) for every i in [0, count), at most `limit` at a time, each on a worker thread;
// returns when all have finished. Results belong in slots indexed by i, so they come out in input
// order whatever order the calls end in. `work` must not throw.
template <class Work>
void forEachIndexBounded(std::size_t count, std::size_t limit, const Work& work) {
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t index = next++; index < count; index = next++) work(index);
  };
  std::vector<std::jthread> workers;
  for (std::size_t started = 0; started < std::min(std::max<std::size_t>(limit, 1), count); ++started)
    workers.emplace_back(drain);
}

}  // namespace tw
