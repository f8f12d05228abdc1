#pragma once
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>

namespace tw {

// Git operations on one repository run one after another, in the order they were started;
// operations on different repositories run independently.
class GitOperationChains {
 public:
  // Blocking: waits for the operations started earlier on the root, then runs `operation` and
  // passes its failure on.
  void run(const std::string& repoRoot, const std::function<void()>& operation);
  // Whether an operation on the root is queued or running.
  bool isBusy(const std::string& repoRoot) const;

 private:
  struct Link {
    std::uint64_t chainId = 0;
    std::shared_future<void> finished;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Link> chains_;
  std::uint64_t nextChainId_ = 1;
};

}  // namespace tw
