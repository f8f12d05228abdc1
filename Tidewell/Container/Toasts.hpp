#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace tw {

enum class ToastTone { info, ok, warn, err };
std::string_view toString(ToastTone tone);

// Where the container's short notices go: the window's toast queue, or headless the log.
class ToastPresenter {
 public:
  virtual ~ToastPresenter() = default;
  virtual void show(ToastTone tone, const std::string& title, const std::optional<std::string>& detail) = 0;
  // As show, with the id of the toast shown; none when the presenter keeps no ids or dropped it
  // as a repeat.
  virtual std::optional<std::uint64_t> post(ToastTone tone, const std::string& title,
                                            const std::optional<std::string>& detail) {
    show(tone, title, detail);
    return std::nullopt;
  }
  // Closes a toast that post returned, when it is still shown.
  virtual void dismiss(std::uint64_t) {}
};

// Headless toasts: each becomes a log line under "toasts"; an "err" toast is also journalled.
// The same tone, title and detail within 3 seconds is said once.
class LogToasts final : public ToastPresenter {
 public:
  static constexpr std::chrono::seconds repeatWindow{3};
  void show(ToastTone tone, const std::string& title, const std::optional<std::string>& detail) override;

 private:
  std::mutex mutex_;
  std::map<std::tuple<ToastTone, std::string, std::string>, std::chrono::steady_clock::time_point> recent_;
};

}  // namespace tw
