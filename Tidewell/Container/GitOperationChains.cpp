#include "Tidewell/Container/GitOperationChains.hpp"

#include <exception>
#include <optional>

namespace tw {

void GitOperationChains::run(const std::string& repoRoot, const std::function<void()>& operation) {
  std::promise<void> finished;
  std::optional<std::shared_future<void>> previous;
  std::uint64_t chainId = 0;
  {
    std::lock_guard lock(mutex_);
    if (auto link = chains_.find(repoRoot); link != chains_.end()) previous = link->second.finished;
    chainId = nextChainId_++;
    chains_[repoRoot] = Link{chainId, finished.get_future().share()};
  }
  if (previous) previous->wait();

  std::exception_ptr failure;
  try {
    operation();
  } catch (...) {
    failure = std::current_exception();
  }
  finished.set_value();
  {
    std::lock_guard lock(mutex_);
    if (auto link = chains_.find(repoRoot); link != chains_.end() && link->second.chainId == chainId)
      chains_.erase(link);
  }
  if (failure) std::rethrow_exception(failure);
}

bool GitOperationChains::isBusy(const std::string& repoRoot) const {
  std::lock_guard lock(mutex_);
  return chains_.contains(repoRoot);
}

}  // namespace tw
