#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "TWCore/Channel.hpp"
#include "TWExecution/UnixSocketListener.hpp"

namespace tw {

// The gateway's view of one connection. Every operation may be called from any thread and
// returns at once; the transport never calls back into the gateway.
class GatewayConnection {
 public:
  virtual ~GatewayConnection() = default;

  // Unique among the gateway's sessions.
  virtual std::int64_t id() const = 0;
  virtual std::optional<std::int32_t> peerPID() const = 0;
  // The received bytes in order; finished when the connection closes. An empty element marks the
  // end of the peer's input (it shut down its sending side and still reads the answers).
  virtual std::shared_ptr<Channel<std::string>> inbound() const = 0;

  enum class Received { bytes, inputEnded, timedOut, closed };
  // The next received bytes, for a consumer that reads from one thread at a time: a transport
  // that can reads them on the calling thread, with no hand-off to another. Waits until
  // `deadline` when one is given; gives `closed` once `stop` is requested. Use this or
  // `inbound`, never both. The default takes the bytes from `inbound`.
  virtual Received receive(std::string& bytes, std::optional<std::chrono::steady_clock::time_point> deadline,
                           std::stop_token stop);
  // Queues the bytes; never blocks, never reports failure.
  virtual void write(std::string bytes) = 0;
  // This many received bytes have been taken from inbound.
  virtual void markConsumed(std::int64_t bytes) = 0;
  // Idempotent; ends inbound.
  virtual void close() = 0;
  virtual void closeAfterWrites() = 0;

  // A listener's connection, numbered `idOffset` higher than the listener numbers it, so that
  // numbers stay unique when the gateway listens again with a new listener.
  static std::shared_ptr<GatewayConnection> fromListener(UnixSocketListener::ConnectionPtr connection,
                                                         std::int64_t idOffset = 0);
};

}  // namespace tw
