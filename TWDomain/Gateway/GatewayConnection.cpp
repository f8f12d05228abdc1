#include "TWDomain/Gateway/GatewayConnection.hpp"

namespace tw {

namespace {

class ListenerConnection final : public GatewayConnection {
 public:
  ListenerConnection(UnixSocketListener::ConnectionPtr connection, std::int64_t idOffset)
      : connection_(std::move(connection)), id_(connection_->id() + idOffset) {}

  std::int64_t id() const override { return id_; }
  std::optional<std::int32_t> peerPID() const override { return connection_->peerPID(); }
  std::shared_ptr<Channel<std::string>> inbound() const override { return connection_->inbound(); }
  Received receive(std::string& bytes, std::optional<std::chrono::steady_clock::time_point> deadline,
                   std::stop_token stop) override {
    // The gateway closes a connection whenever it stops reading it; a stop closes it here too.
    std::stop_callback closing(stop, [this] { connection_->close(); });
    if (stop.stop_requested()) return Received::closed;
    using Listener = UnixSocketListener::Connection;
    switch (connection_->receiveDirect(bytes, deadline)) {
      case Listener::Received::bytes:
        return Received::bytes;
      case Listener::Received::inputEnded:
        return Received::inputEnded;
      case Listener::Received::timedOut:
        return Received::timedOut;
      case Listener::Received::closed:
        break;
    }
    return Received::closed;
  }
  void write(std::string bytes) override { connection_->write(std::move(bytes)); }
  void markConsumed(std::int64_t bytes) override { connection_->markConsumed(bytes); }
  void close() override { connection_->close(); }
  void closeAfterWrites() override { connection_->closeAfterWrites(); }

 private:
  UnixSocketListener::ConnectionPtr connection_;
  std::int64_t id_;
};

}  // namespace

GatewayConnection::Received GatewayConnection::receive(std::string& bytes,
                                                       std::optional<std::chrono::steady_clock::time_point> deadline,
                                                       std::stop_token stop) {
  const auto channel = inbound();
  auto chunk = deadline ? channel->receiveUntil(*deadline, stop) : channel->receive(stop);
  if (!chunk) {
    return deadline && !stop.stop_requested() && !channel->isFinished() ? Received::timedOut : Received::closed;
  }
  if (chunk->empty()) return Received::inputEnded;
  bytes = std::move(*chunk);
  return Received::bytes;
}

std::shared_ptr<GatewayConnection> GatewayConnection::fromListener(UnixSocketListener::ConnectionPtr connection,
                                                                   std::int64_t idOffset) {
  return std::make_shared<ListenerConnection>(std::move(connection), idOffset);
}

}  // namespace tw
