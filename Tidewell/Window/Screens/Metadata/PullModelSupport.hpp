#pragma once
// What the two store pull models share: an error's text, a value read off the GUI thread that
// carries the text of why it could not be read, and how long a notice stays.
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Tidewell/Window/Screens/Metadata/PullToastItem.hpp"

namespace tw::pull_support {

inline std::string describe(const std::exception_ptr& error, const std::string& fallback) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const std::string text = e.what();
    return text.empty() ? fallback : text;
  } catch (...) {
    return fallback;
  }
}

template <class T>
struct Attempt {
  std::optional<T> value;
  std::string error;
};

template <class T, class Work>
Attempt<T> attempt(Work&& work) {
  try {
    return {std::forward<Work>(work)(), {}};
  } catch (...) {
    return {std::nullopt, describe(std::current_exception(), "The operation could not be completed.")};
  }
}

inline std::chrono::milliseconds millis(std::chrono::seconds s) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(s);
}

// How long a notice stays by itself; none: until dismissed, so a notice that can still undo its
// pull keeps its Restore reachable.
inline std::optional<std::chrono::seconds> noticeLifetime(const PullToastItem::Kind& kind, std::chrono::seconds success,
                                                          std::chrono::seconds failure) {
  if (const auto* done = std::get_if<PullToastItem::Success>(&kind)) {
    if (done->snapshotID) return std::nullopt;
    return success;
  }
  return failure;
}

}  // namespace tw::pull_support
