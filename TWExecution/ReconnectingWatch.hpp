#pragma once
#include <stop_token>

#include "TWExecution/BootClockSleep.hpp"
#include "TWExecution/StreamSocket.hpp"

namespace tw {

// Keeps a watch stream open until `stop`: each round opens a fresh socket and hands it to `watch`;
// when the stream fails, `onDropped` hears why and the next round waits `reconnectDelay` seconds.
// A stop request cancels the socket in use.
template <class OpenSocket, class Watch, class OnDropped>
void watchWithReconnect(OpenSocket openSocket, Watch watch, OnDropped onDropped, double reconnectDelay,
                        std::stop_token stop) {
  while (!stop.stop_requested()) {
    StreamSocket socket = openSocket();
    try {
      std::stop_callback cancelOnStop(stop, [&socket] { socket.cancel(); });
      watch(socket);
      socket.cancel();
    } catch (const StreamSocketError& error) {
      socket.cancel();
      if (stop.stop_requested()) break;
      onDropped(error);
      sleepCountingSuspend(reconnectDelay, stop);
    }
  }
}

}  // namespace tw
