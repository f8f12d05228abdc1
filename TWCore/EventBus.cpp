#include "TWCore/EventBus.hpp"

#include <uuid/uuid.h>

#include <vector>

namespace tw {

namespace {

std::string newSubscriberID() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_upper(id, text);
  return text;
}

}  // namespace

EventBus::EventBus() : state_(std::make_shared<State>()) {}

EventBus::~EventBus() = default;

EventBus::Stream EventBus::subscribe() {
  auto channel = Channel<TWEvent>::make(bufferLimit, Channel<TWEvent>::Overflow::dropOldest);
  std::string id = newSubscriberID();
  std::weak_ptr<State> weakState = state_;
  // Runs on the thread that ends the stream, never under the bus lock (publish does not end
  // streams), so taking the lock here is safe.
  channel->setOnTermination([weakState, id](Channel<TWEvent>::Termination) {
    if (auto state = weakState.lock()) {
      std::shared_ptr<Channel<TWEvent>> removed;
      std::lock_guard lock(state->mutex);
      auto it = state->subscribers.find(id);
      if (it != state->subscribers.end()) {
        removed = std::move(it->second);
        state->subscribers.erase(it);
      }
    }
  });
  {
    std::lock_guard lock(state_->mutex);
    state_->subscribers.emplace(id, channel);
  }
  return Stream(std::move(channel));
}

void EventBus::publish(const TWEvent& event) {
  std::lock_guard lock(state_->mutex);
  for (auto& [id, channel] : state_->subscribers) channel->send(event);
}

void EventBus::removeSubscriber(const std::string& id) {
  std::shared_ptr<Channel<TWEvent>> removed;
  std::lock_guard lock(state_->mutex);
  auto it = state_->subscribers.find(id);
  if (it == state_->subscribers.end()) return;
  removed = std::move(it->second);
  state_->subscribers.erase(it);
}

std::size_t EventBus::subscriberCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->subscribers.size();
}

}  // namespace tw
