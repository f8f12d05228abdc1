#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tw {

// Runs a piece of blocking work on a thread of its own; the caller waits for its result. Every
// call starts a new thread: there is no pool, no queue and no limit.
//
// thread_local context (the job origin, the agent context, ...) does not cross threads by
// itself. Whoever owns such a value registers a propagator once at start:
//
//   BlockingIO::addContextPropagator([] {
//     auto origin = currentOrigin;                 // read on the calling thread
//     return [origin] { currentOrigin = origin; };  // run on the work's thread first
//   });
//
// Other helpers that move work to another thread use captureContext() the same way.
class BlockingIO {
 public:
  using Installer = std::function<void()>;
  using Propagator = std::function<Installer()>;

  static void addContextPropagator(Propagator propagator) {
    std::lock_guard lock(registry().mutex);
    registry().propagators.push_back(std::move(propagator));
  }

  // Reads every registered context on this thread; the result installs it on another.
  static Installer captureContext() {
    std::vector<Propagator> propagators;
    {
      std::lock_guard lock(registry().mutex);
      propagators = registry().propagators;
    }
    if (propagators.empty()) return [] {};
    auto installers = std::make_shared<std::vector<Installer>>();
    installers->reserve(propagators.size());
    for (auto& propagate : propagators) installers->push_back(propagate());
    return [installers] {
      for (auto& install : *installers)
        if (install) install();
    };
  }

  // Returns the work's value, or rethrows exactly what it threw.
  template <class Work>
  static std::invoke_result_t<Work&> run(Work&& work) {
    using Result = std::invoke_result_t<Work&>;
    Installer install = captureContext();
    std::exception_ptr failure;

    if constexpr (std::is_void_v<Result>) {
      std::thread worker([&] {
        try {
          install();
          std::invoke(work);
        } catch (...) {
          failure = std::current_exception();
        }
      });
      worker.join();
      if (failure) std::rethrow_exception(failure);
    } else if constexpr (std::is_reference_v<Result>) {
      std::remove_reference_t<Result>* value = nullptr;
      std::thread worker([&] {
        try {
          install();
          value = std::addressof(std::invoke(work));
        } catch (...) {
          failure = std::current_exception();
        }
      });
      worker.join();
      if (failure) std::rethrow_exception(failure);
      return static_cast<Result>(*value);
    } else {
      std::optional<Result> value;
      std::thread worker([&] {
        try {
          install();
          value.emplace(std::invoke(work));
        } catch (...) {
          failure = std::current_exception();
        }
      });
      worker.join();
      if (failure) std::rethrow_exception(failure);
      return std::move(*value);
    }
  }

 private:
  struct Registry {
    std::mutex mutex;
    std::vector<Propagator> propagators;
  };
  static Registry& registry() {
    static Registry shared;
    return shared;
  }
};

}  // namespace tw
