#include "Tidewell/Container/Toasts.hpp"

#include "TWCore/ErrorJournal.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

std::string_view toString(ToastTone tone) {
  switch (tone) {
    case ToastTone::info:
      return "info";
    case ToastTone::ok:
      return "ok";
    case ToastTone::warn:
      return "warn";
    case ToastTone::err:
      return "err";
  }
  return "info";
}

void LogToasts::show(ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    auto key = std::make_tuple(tone, title, detail.value_or(""));
    auto it = recent_.find(key);
    if (it != recent_.end() && now - it->second < repeatWindow) return;
    recent_[key] = now;
    std::erase_if(recent_, [&](const auto& entry) { return now - entry.second >= repeatWindow; });
    recent_[key] = now;
  }
  auto log = TWLog::logger("toasts");
  const std::string text = detail && !detail->empty() ? title + " — " + *detail : title;
  switch (tone) {
    case ToastTone::info:
    case ToastTone::ok:
      log->info("{}", text);
      break;
    case ToastTone::warn:
      log->warn("{}", text);
      break;
    case ToastTone::err:
      log->error("{}", text);
      ErrorJournal::report(ErrorJournal::Level::error, "toast", std::nullopt, text);
      break;
  }
}

}  // namespace tw
