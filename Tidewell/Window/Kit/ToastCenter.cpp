#include "Tidewell/Window/Kit/ToastCenter.hpp"

#include <algorithm>

#include "TWCore/ErrorJournal.hpp"

namespace tw {

ToastCenter::ToastCenter(Deps deps) : deps_(std::move(deps)) {}

std::optional<std::uint64_t> ToastCenter::post(Tone tone, const std::string& title,
                                               const std::optional<std::string>& detail) {
  const std::optional<std::string> normalized = (detail && !detail->empty()) ? detail : std::nullopt;
  const auto now = deps_.now();
  for (const auto& toast : toasts_) {
    if (toast.tone == tone && toast.title == title && toast.detail == normalized && now - toast.createdAt < repeatWindow) {
      return std::nullopt;
    }
  }
  if (tone == Tone::err) {
    ErrorJournal::report(ErrorJournal::Level::error, "toast", title, normalized.value_or(title));
  }
  const auto id = ++lastId_;
  toasts_.push_back({id, tone, title, normalized, now});
  changed();
  if (toasts_.size() > queueCap) {
    const auto excess = static_cast<long>(toasts_.size() - queueCap);
    for (auto it = toasts_.begin(); it != toasts_.begin() + excess; ++it) hovered_.erase(it->id);
    toasts_.erase(toasts_.begin(), toasts_.begin() + excess);
    changed();
  }
  if (deps_.announce) deps_.announce(normalized ? title + ". " + *normalized : title);
  if (tone != Tone::err) startAutoClose(id);
  return id;
}

void ToastCenter::dismiss(std::uint64_t id) {
  hovered_.erase(id);
  const auto before = toasts_.size();
  std::erase_if(toasts_, [id](const Toast& toast) { return toast.id == id; });
  if (toasts_.size() != before) changed();
}

void ToastCenter::setHovered(std::uint64_t id, bool hovered) {
  if (hovered) {
    hovered_.insert(id);
  } else {
    hovered_.erase(id);
  }
}

bool ToastCenter::held(std::uint64_t id) const {
  return hovered_.count(id) != 0 &&
         std::any_of(toasts_.begin(), toasts_.end(), [id](const Toast& toast) { return toast.id == id; });
}

void ToastCenter::startAutoClose(std::uint64_t id) {
  deps_.schedule(autoCloseDelay, [weak = weak_from_this(), id] {
    if (auto self = weak.lock()) self->waitWhileHeld(id);
  });
}

// While the pointer holds the toast, look again every 0.4 s; once it has left, wait the grace and
// look once more, so a pointer that comes back keeps it open.
void ToastCenter::waitWhileHeld(std::uint64_t id) {
  if (!held(id)) {
    dismiss(id);
    return;
  }
  deps_.schedule(hoverPoll, [weak = weak_from_this(), id] {
    auto self = weak.lock();
    if (!self) return;
    if (self->held(id)) {
      self->waitWhileHeld(id);
      return;
    }
    self->deps_.schedule(leaveGrace, [weak, id] {
      if (auto center = weak.lock()) center->waitWhileHeld(id);
    });
  });
}

std::uint64_t ToastCenter::addObserver(std::function<void()> observer) {
  const auto token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void ToastCenter::removeObserver(std::uint64_t token) { observers_.erase(token); }

void ToastCenter::changed() {
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer();
}

void ToastCenter::show(Tone tone, const std::string& title, const std::optional<std::string>& detail) {
  deps_.onMain([weak = weak_from_this(), tone, title, detail] {
    if (auto self = weak.lock()) self->post(tone, title, detail);
  });
}

}  // namespace tw
