#include "TWExecution/VMServiceMonitor.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "TWCore/Brand.hpp"
#include "TWCore/Regex.hpp"

namespace tw {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

const Regex& serviceAddressPattern() {
  static const Regex pattern("is available at:\\s*(https?://[^\\s]+)", Regex::Options{.caseInsensitive = true});
  return pattern;
}

double roundedToTenths(double value) { return std::round(value * 10) / 10; }

// A finite JSON number, or 0 for anything else (a missing member, a string, an overflowing value).
double frameNumber(const JSONValue& data, std::string_view key) {
  const JSONValue* value = data[key];
  if (value == nullptr) return 0;
  auto number = value->doubleValue();
  return number && std::isfinite(*number) ? *number : 0;
}

struct WebSocketTarget {
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

// Only "ws://" addresses of loopback hosts: the address is read from a program's output and must
// not make the application connect elsewhere.
std::optional<WebSocketTarget> loopbackTarget(const std::string& url) {
  constexpr std::string_view scheme = "ws://";
  if (!url.starts_with(scheme)) return std::nullopt;
  auto rest = std::string_view(url).substr(scheme.size());
  auto slash = rest.find('/');
  auto authority = rest.substr(0, slash);
  WebSocketTarget target;
  target.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::string_view portText;
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos || authority.substr(close + 1, 1) != ":") return std::nullopt;
    target.host = std::string(authority.substr(1, close - 1));
    portText = authority.substr(close + 2);
  } else {
    auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    target.host = std::string(authority.substr(0, colon));
    portText = authority.substr(colon + 1);
  }
  unsigned port = 0;
  auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535) {
    return std::nullopt;
  }
  target.port = static_cast<std::uint16_t>(port);
  if (target.host == "localhost") target.host = "127.0.0.1";
  boost::system::error_code parseError;
  auto address = asio::ip::make_address(target.host, parseError);
  if (parseError || !address.is_loopback()) return std::nullopt;
  return target;
}

// One connection: probe with a ping, then subscribe and read frames until the socket ends or a
// stop is asked for. Runs its own io_context on the calling thread.
class MonitorConnection {
 public:
  enum class Outcome { probeFailed, ended };

  MonitorConnection(const WebSocketTarget& target, double budget, const std::function<void(const VMServiceMonitor::Event&)>& emit,
                    double probeTimeout)
      : target_(target), budget_(budget), emit_(emit), probeTimeout_(probeTimeout), ws_(ioc_), probeTimer_(ioc_) {}

  Outcome run(std::stop_token stop) {
    std::stop_callback onStop(stop, [this] {
      asio::post(ioc_, [this] { shutDown(); });
    });
    if (stop.stop_requested()) return Outcome::ended;
    ws_.read_message_max(VMServiceMonitor::maxMessageBytes);
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong && !attached_) onPong();
    });
    probeTimer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(probeTimeout_)));
    probeTimer_.async_wait([this](beast::error_code error) {
      if (!error && !attached_) drop();
    });
    tcp::endpoint endpoint(asio::ip::make_address(target_.host), target_.port);
    beast::get_lowest_layer(ws_).async_connect(endpoint, [this](beast::error_code error) {
      if (error) return drop();
      ws_.async_handshake(target_.host + ":" + std::to_string(target_.port), target_.path,
                          [this](beast::error_code handshakeError) {
                            if (handshakeError) return drop();
                            ws_.async_ping({}, [this](beast::error_code pingError) {
                              if (pingError) drop();
                            });
                            readNext();
                          });
    });
    ioc_.run();
    return attached_ ? Outcome::ended : Outcome::probeFailed;
  }

 private:
  void onPong() {
    attached_ = true;
    probeTimer_.cancel();
    // Beast pings an idle service and gives up on one that stays silent.
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(5);
    timeouts.idle_timeout = std::chrono::seconds(60);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.text(true);
    ws_.async_write(asio::buffer(kSubscription), [this](beast::error_code error, std::size_t) {
      if (error) return shutDown();
      emit_(VMServiceMonitor::Meta{VMServiceMonitor::attachedLine(budget_)});
    });
  }

  void readNext() {
    ws_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
      if (error) return drop();
      if (attached_) handleMessage(beast::buffers_to_string(buffer_.data()));
      buffer_.consume(buffer_.size());
      if (!stopping_) readNext();
    });
  }

  void handleMessage(const std::string& bytes) {
    JSONValue message;
    try {
      message = JSONValue::parse(Regex::repairedUTF8(bytes));
    } catch (...) {
      return;
    }
    const auto* method = message["method"];
    if (method == nullptr || method->stringValue() != "streamNotify") return;
    const auto* params = message["params"];
    const auto* event = params != nullptr ? (*params)["event"] : nullptr;
    const auto* kind = event != nullptr ? (*event)["extensionKind"] : nullptr;
    if (kind == nullptr || kind->stringValue() != "Flutter.Frame") return;
    const auto* data = (*event)["extensionData"];
    if (data == nullptr || data->objectValue() == nullptr) return;
    if (auto frame = VMServiceMonitor::slowFrame(*data, std::chrono::system_clock::now(), budget_)) emit_(*frame);
  }

  // Attached: close politely (going away). Otherwise drop the socket: no close frame is sent.
  void shutDown() {
    if (stopping_) return;
    stopping_ = true;
    probeTimer_.cancel();
    if (attached_ && ws_.is_open()) {
      ws_.async_close(websocket::close_code::going_away, [this](beast::error_code) { drop(); });
    } else {
      drop();
    }
  }

  void drop() {
    stopping_ = true;
    probeTimer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

  static constexpr std::string_view kSubscription =
      R"({"jsonrpc":"2.0","id":"frames-listen","method":"streamListen","params":{"streamId":"Extension"}})";

  WebSocketTarget target_;
  double budget_;
  const std::function<void(const VMServiceMonitor::Event&)>& emit_;
  double probeTimeout_;
  asio::io_context ioc_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer probeTimer_;
  beast::flat_buffer buffer_;
  bool attached_ = false;
  bool stopping_ = false;
};

// Sleeps on the steady clock; a stop ends the wait early.
void backOff(double seconds, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
}

}  // namespace

std::optional<std::string> VMServiceMonitor::serviceURL(std::string_view line) {
  std::optional<Regex::Match> match;
  try {
    match = serviceAddressPattern().search(line);
  } catch (const RegexLimitError&) {
    return std::nullopt;
  }
  if (!match) return std::nullopt;
  auto group = match->group(line, 1);
  if (!group) return std::nullopt;
  std::string address(*group);
  while (!address.empty() && (address.back() == '/' || address.back() == '.')) address.pop_back();
  return address;
}

std::string VMServiceMonitor::webSocketURL(const std::string& serviceURL) {
  std::string url = serviceURL;
  if (url.starts_with("https://")) {
    url = "wss://" + url.substr(8);
  } else if (url.starts_with("http://")) {
    url = "ws://" + url.substr(7);
  }
  if (!url.ends_with("/")) url += "/";
  return url + "ws";
}

double VMServiceMonitor::budgetMs(int refreshRate) {
  if (refreshRate < 1) return defaultBudgetMs;
  return roundedToTenths(1000.0 / refreshRate);
}

std::optional<SlowFrame> VMServiceMonitor::slowFrame(const JSONValue& extensionData, Instant receivedAt, double budget) {
  const double build = frameNumber(extensionData, "build") / 1000;
  const double raster = frameNumber(extensionData, "raster") / 1000;
  SlowFrame frame;
  if (build > budget) {
    frame.phase = raster > budget ? SlowFrame::Phase::uiAndRaster : SlowFrame::Phase::ui;
  } else if (raster > budget) {
    frame.phase = SlowFrame::Phase::raster;
  } else {
    return std::nullopt;
  }
  // Checked before the conversion: a value outside the 64-bit range cannot be a frame counter.
  const double number = std::trunc(frameNumber(extensionData, "number"));
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  frame.number = number >= -kLimit && number < kLimit ? static_cast<std::int64_t>(number) : 0;
  frame.buildMs = roundedToTenths(build);
  frame.rasterMs = roundedToTenths(raster);
  frame.totalMs = roundedToTenths(frameNumber(extensionData, "elapsed") / 1000);
  frame.budgetMs = budget;
  frame.receivedAt = receivedAt;
  return frame;
}

std::string VMServiceMonitor::attachedLine(double budget) {
  // "%g" without the locale: a German session must still print "16.7".
  char formatted[32];
  auto end = std::to_chars(formatted, formatted + sizeof formatted, budget, std::chars_format::general, 6).ptr;
  return "[" + std::string(Brand::shortTag) + "] frame profiler attached — watching for janky frames (budget " +
         std::string(formatted, end) + "ms)";
}

std::string VMServiceMonitor::failedLine() {
  return "[" + std::string(Brand::shortTag) + "] frame profiler could not attach to the VM Service";
}

void VMServiceMonitor::run(const std::string& serviceURL, double budget, const std::function<void(const Event&)>& emit,
                           std::stop_token stop, double probeTimeout, double backOffStep) {
  auto target = loopbackTarget(webSocketURL(serviceURL));
  if (!target) {
    emit(Meta{failedLine()});
    return;
  }
  for (int attempt = 0;;) {
    if (stop.stop_requested()) return;
    MonitorConnection connection(*target, budget, emit, probeTimeout);
    if (connection.run(stop) == MonitorConnection::Outcome::ended) return;
    backOff((attempt + 1) * backOffStep, stop);
    if (++attempt == maxProbes) {
      emit(Meta{failedLine()});
      return;
    }
  }
}

}  // namespace tw
