#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <thread>

#include "TWExecution/VMServiceMonitor.hpp"

namespace tw {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

TEST(VMServiceMonitorTest, AddressesAndBudgets) {
  EXPECT_EQ(VMServiceMonitor::serviceURL("A Dart VM Service on iPhone is available at: http://127.0.0.1:50123/AbCd=/"),
            "http://127.0.0.1:50123/AbCd=");
  EXPECT_EQ(VMServiceMonitor::serviceURL("… is available at: http://127.0.0.1:8181/x/."), "http://127.0.0.1:8181/x");
  EXPECT_EQ(VMServiceMonitor::serviceURL("IS AVAILABLE AT: http://127.0.0.1:1/"), "http://127.0.0.1:1");
  EXPECT_FALSE(VMServiceMonitor::serviceURL("Syncing files to device"));
  EXPECT_EQ(VMServiceMonitor::webSocketURL("http://127.0.0.1:50123/AbCd="), "ws://127.0.0.1:50123/AbCd=/ws");
  EXPECT_EQ(VMServiceMonitor::webSocketURL("https://h/x/"), "wss://h/x/ws");
  EXPECT_EQ(VMServiceMonitor::webSocketURL("ftp://h"), "ftp://h/ws");
  for (auto [rate, budget] : std::vector<std::pair<int, double>>{{0, 16.7}, {-5, 16.7}, {60, 16.7}, {90, 11.1}, {120, 8.3}}) {
    EXPECT_DOUBLE_EQ(VMServiceMonitor::budgetMs(rate), budget) << rate;
  }
  EXPECT_EQ(VMServiceMonitor::attachedLine(16.7),
            "[TW] frame profiler attached — watching for janky frames (budget 16.7ms)");
}

TEST(VMServiceMonitorTest, JudgesFrames) {
  auto judge = [](const std::string& json) {
    return VMServiceMonitor::slowFrame(JSONValue::parse(json), Instant{}, 16.7);
  };
  EXPECT_EQ(judge(R"({"build":20000,"raster":5000})")->phase, SlowFrame::Phase::ui);
  EXPECT_EQ(judge(R"({"build":5000,"raster":20000})")->phase, SlowFrame::Phase::raster);
  EXPECT_EQ(judge(R"({"build":20000,"raster":20000})")->phase, SlowFrame::Phase::uiAndRaster);
  EXPECT_FALSE(judge(R"({"build":16700,"raster":0})"));
  EXPECT_FALSE(judge(R"({"build":"99999"})"));
  EXPECT_DOUBLE_EQ(judge(R"({"build":16749,"raster":20000})")->buildMs, 16.7);
  EXPECT_DOUBLE_EQ(judge(R"({"build":16750})")->buildMs, 16.8);
  auto frame = judge(R"({"build":20000,"elapsed":25049,"number":42.9})");
  EXPECT_EQ(frame->number, 42);
  EXPECT_DOUBLE_EQ(frame->totalMs, 25.0);
  // A counter no 64-bit integer can hold is not converted.
  EXPECT_EQ(judge(R"({"build":20000,"number":1e300})")->number, 0);
}

// A loopback VM service: answers pings while it reads the subscription, then sends `messages`
// and closes.
class FakeVMService {
 public:
  explicit FakeVMService(std::vector<std::string> messages)
      : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), messages_(std::move(messages)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeVMService() { thread_.join(); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/AbCd="; }
  std::string subscription;
  std::string path;

 private:
  void serve() {
    beast::websocket::stream<tcp::socket> ws(acceptor_.accept());
    beast::http::request<beast::http::string_body> request;
    beast::flat_buffer buffer;
    beast::http::read(ws.next_layer(), buffer, request);
    path = std::string(request.target());
    ws.accept(request);
    beast::flat_buffer message;
    ws.read(message);
    subscription = beast::buffers_to_string(message.data());
    for (const auto& text : messages_) ws.write(asio::buffer(text));
    ws.close(beast::websocket::close_code::normal);
    beast::flat_buffer rest;
    beast::error_code ignored;
    ws.read(rest, ignored);
  }

  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::vector<std::string> messages_;
  std::thread thread_;
};

std::string frameMessage(const std::string& kind, int build) {
  return R"({"jsonrpc":"2.0","method":"streamNotify","params":{"streamId":"Extension","event":{"extensionKind":")" +
         kind + R"(","extensionData":{"number":7,"build":)" + std::to_string(build) + R"(,"raster":100,"elapsed":1}}}})";
}

TEST(VMServiceMonitorTest, AttachesSubscribesAndReportsSlowFrames) {
  std::vector<VMServiceMonitor::Event> events;
  std::string url;
  {
    FakeVMService service({R"({"jsonrpc":"2.0","id":"frames-listen","result":{"type":"Success"}})", "not json",
                           frameMessage("Flutter.Frame", 5000), frameMessage("Flutter.Navigation", 90000),
                           frameMessage("Flutter.Frame", 30000)});
    url = service.url();
    VMServiceMonitor::run(url, 16.7, [&](const VMServiceMonitor::Event& event) { events.push_back(event); }, {});
    EXPECT_EQ(service.path, "/AbCd=/ws");
    EXPECT_EQ(service.subscription,
              R"({"jsonrpc":"2.0","id":"frames-listen","method":"streamListen","params":{"streamId":"Extension"}})");
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<VMServiceMonitor::Meta>(events[0]).line, VMServiceMonitor::attachedLine(16.7));
  EXPECT_EQ(std::get<SlowFrame>(events[1]).number, 7);
  EXPECT_EQ(std::get<SlowFrame>(events[1]).phase, SlowFrame::Phase::ui);
}

TEST(VMServiceMonitorTest, GivesUpOnSilentOrForeignServices) {
  std::vector<VMServiceMonitor::Event> events;
  auto collect = [&](const VMServiceMonitor::Event& event) { events.push_back(event); };
  VMServiceMonitor::run("http://192.0.2.1:8181/x", 16.7, collect, {});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<VMServiceMonitor::Meta>(events[0]).line, VMServiceMonitor::failedLine());

  // A port nobody listens on: five failed probes, then the line.
  asio::io_context ioc;
  tcp::acceptor closed(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = closed.local_endpoint().port();
  closed.close();
  events.clear();
  VMServiceMonitor::run("http://127.0.0.1:" + std::to_string(port) + "/x", 16.7, collect, {}, 0.2, 0.01);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<VMServiceMonitor::Meta>(events[0]).line, VMServiceMonitor::failedLine());

  // A stop ends the attempts without a line.
  events.clear();
  std::stop_source stop;
  stop.request_stop();
  VMServiceMonitor::run("http://127.0.0.1:" + std::to_string(port) + "/x", 16.7, collect, stop.get_token());
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace tw
