#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace tw {

// Who started a job, recorded under "origin" in the job's meta. The current origin is a
// thread-local value bound for a scope; BlockingIO carries it to the threads it starts.
struct JobOrigin {
  JobOrigin() = delete;

  static constexpr std::string_view metaKey = "origin";
  static constexpr std::string_view gui = "gui";

  // The origin bound on this thread, "gui" outside any scope.
  static std::string current();

  // Binds the current origin until destroyed, then restores the previous one.
  class Scope {
   public:
    explicit Scope(std::string origin);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::string previous_;
    bool hadPrevious_;
  };

  // Runs `work` with the current origin bound to `origin`.
  template <class Work>
  static decltype(auto) withOrigin(std::string origin, Work&& work) {
    Scope scope(std::move(origin));
    return std::forward<Work>(work)();
  }
};

}  // namespace tw
