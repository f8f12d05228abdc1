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
  void write(std::string bytes) override { connection_->write(std::move(bytes)); }
  void markConsumed(std::int64_t bytes) override { connection_->markConsumed(bytes); }
  void close() override { connection_->close(); }
  void closeAfterWrites() override { connection_->closeAfterWrites(); }

 private:
  UnixSocketListener::ConnectionPtr connection_;
  std::int64_t id_;
};

}  // namespace

std::shared_ptr<GatewayConnection> GatewayConnection::fromListener(UnixSocketListener::ConnectionPtr connection,
                                                                   std::int64_t idOffset) {
  return std::make_shared<ListenerConnection>(std::move(connection), idOffset);
}

}  // namespace tw
