#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "TWCore/AppEvent.hpp"
#include "TWCore/Channel.hpp"

namespace tw {

// The application's in-process publish/subscribe channel. Every subscriber gets each event
// published after it subscribed, through its own buffer of the newest 200 waiting events, so no
// publisher ever waits for a slow consumer. A serial service: one lock, held only for the map.
class EventBus {
 public:
  static constexpr std::size_t bufferLimit = 200;

  using Stream = ChannelReceiver<TWEvent>;

  EventBus();
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  // A new stream, registered under a fresh UUID before the call returns. When the consumer drops
  // or resets the stream, its subscription is removed.
  Stream subscribe();
  // Offers the event to every subscriber's stream; never waits and reports nothing.
  void publish(const TWEvent& event);
  // Removes a subscriber; an unknown id does nothing. The stream itself is left alone.
  void removeSubscriber(const std::string& id);
  std::size_t subscriberCount() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<Channel<TWEvent>>> subscribers;
  };
  // Termination handlers hold the state weakly, so the bus may go away while streams live on.
  std::shared_ptr<State> state_;
};

}  // namespace tw
