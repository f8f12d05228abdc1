#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

// The window's one queue of transient notices: drops repeats, keeps the newest 8, closes all but
// errors by themselves (later while the pointer holds one), journals errors. Main thread only;
// the services' presenter calls hop there.
class ToastCenter final : public ToastPresenter, public std::enable_shared_from_this<ToastCenter> {
 public:
  using Tone = ToastTone;
  struct Toast {
    std::uint64_t id = 0;
    Tone tone = Tone::info;
    std::string title;
    std::optional<std::string> detail;
    std::chrono::system_clock::time_point createdAt{};
    bool operator==(const Toast&) const = default;
  };

  static constexpr std::chrono::seconds repeatWindow{3};
  static constexpr std::size_t queueCap = 8;
  static constexpr std::chrono::milliseconds autoCloseDelay{5000};
  static constexpr std::chrono::milliseconds hoverPoll{400};
  static constexpr std::chrono::milliseconds leaveGrace{1500};

  struct Deps {
    WindowScheduler schedule;
    // Runs the task on the main thread, or at once when already there.
    std::function<void(std::function<void()>)> onMain;
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    // The spoken announcement of a shown toast; none: nothing is spoken.
    std::function<void(const std::string&)> announce;
  };

  explicit ToastCenter(Deps deps);

  std::optional<std::uint64_t> post(Tone tone, const std::string& title, const std::optional<std::string>& detail) override;
  void dismiss(std::uint64_t id) override;
  const std::vector<Toast>& toasts() const { return toasts_; }
  void setHovered(std::uint64_t id, bool hovered);
  bool isHovered(std::uint64_t id) const { return hovered_.count(id) != 0; }

  // Observers hear every change of the queue.
  std::uint64_t addObserver(std::function<void()> observer);
  void removeObserver(std::uint64_t token);

  // The services' presenter: hops to the main thread.
  void show(Tone tone, const std::string& title, const std::optional<std::string>& detail) override;

 private:
  bool held(std::uint64_t id) const;
  void startAutoClose(std::uint64_t id);
  void waitWhileHeld(std::uint64_t id);
  void changed();

  Deps deps_;
  std::vector<Toast> toasts_;
  std::set<std::uint64_t> hovered_;
  std::uint64_t lastId_ = 0;
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
