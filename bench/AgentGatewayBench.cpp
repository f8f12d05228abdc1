// Tool-call round trips through the agent socket: one connection calling a trivial tool in turn,
// and 32 connections calling it at the same time, beside a plain echo server on the same kind of
// socket as the floor. Reports the p50 and p99 latency per call.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "TWDomain/Gateway/AgentGateway.hpp"
#include "agent-protocol/AgentConnection.hpp"

namespace {

using namespace tw;
using Clock = std::chrono::steady_clock;

std::shared_ptr<const GatewayCatalog> benchCatalog() {
  ToolDescriptor echo;
  echo.name = "echo_run";
  echo.title = "Echo";
  echo.description = "Returns its arguments.";
  echo.traits.readOnly = true;
  echo.profile = ToolProfile::core;
  GatewayCatalog::Contents contents;
  contents.tools = {echo};
  return std::make_shared<const GatewayCatalog>(std::move(contents));
}

// A gateway on a socket in a fresh folder under /tmp, serving one trivial tool.
class BenchGateway {
 public:
  BenchGateway() {
    spdlog::set_level(spdlog::level::warn);
    char pattern[] = "/tmp/twb.XXXXXX";
    folder_ = ::mkdtemp(pattern) ? pattern : "/tmp";
    path_ = folder_ + "/g.sock";
    auto catalog = benchCatalog();
    activity_ = ToolActivityLog::create({}, [catalog](std::string_view name) { return catalog->knows(name); });
    ToolRegistry registry(catalog);
    registry.registerHandler("echo_run", [](const ToolCall& call) { return call.args.raw; });
    AgentGateway::Deps deps;
    deps.phase = [] { return AgentGateway::Phase::ready(); };
    deps.guardrails = [] { return Guardrails{}; };
    gateway_ = AgentGateway::create(std::move(registry), nullptr, activity_, AgentGateway::Config("bench", path_), deps,
                                    catalog);
    gateway_->start();
  }
  ~BenchGateway() {
    gateway_->stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
  std::shared_ptr<ToolActivityLog> activity_;
  std::shared_ptr<AgentGateway> gateway_;
};

// One tools/call and its answer; the latency in microseconds, or a negative number on failure.
double roundTrip(AgentConnection& connection, std::int64_t id) {
  const std::string frame = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) +
                            ",\"method\":\"tools/call\",\"params\":{\"name\":\"echo_run\",\"arguments\":{}}}";
  const auto start = Clock::now();
  if (!connection.sendFrame(frame)) return -1;
  auto answer = connection.readFrame(Clock::now() + std::chrono::seconds(30));
  if (answer.status != AgentConnection::ReadStatus::frame) return -1;
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void reportPercentiles(benchmark::State& state, std::vector<double>& latencies) {
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double share) {
    auto index = static_cast<std::size_t>(share * static_cast<double>(latencies.size() - 1));
    return latencies[index];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["calls"] = static_cast<double>(latencies.size());
}

void BM_SequentialToolCalls(benchmark::State& state) {
  BenchGateway gateway;
  auto connection = AgentConnection::connect(gateway.path());
  std::vector<double> latencies;
  std::int64_t id = 0;
  for (auto _ : state) {
    double micros = roundTrip(connection, ++id);
    if (micros < 0) {
      state.SkipWithError("round trip failed");
      break;
    }
    latencies.push_back(micros);
  }
  reportPercentiles(state, latencies);
}
BENCHMARK(BM_SequentialToolCalls)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The floor to compare with: a server that only echoes each line on the thread that read it.
class PlainEchoServer {
 public:
  PlainEchoServer() {
    char pattern[] = "/tmp/twe.XXXXXX";
    folder_ = ::mkdtemp(pattern) ? pattern : "/tmp";
    path_ = folder_ + "/e.sock";
    listenFD_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.data(), path_.size());
    ::bind(listenFD_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listenFD_, 64);
    server_ = std::thread([this] {
      // One thread per connection, each echoing on the thread that read it.
      for (;;) {
        const int fd = ::accept4(listenFD_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        echoers_.emplace_back([fd] { echoLines(fd); });
      }
    });
  }
  static void echoLines(int fd) {
    std::string pending;
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        ::send(fd, pending.data(), end + 1, MSG_NOSIGNAL);
        pending.erase(0, end + 1);
      }
    }
    ::close(fd);
  }
  ~PlainEchoServer() {
    ::shutdown(listenFD_, SHUT_RDWR);
    server_.join();
    for (auto& echoer : echoers_) echoer.join();
    ::close(listenFD_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
  int listenFD_ = -1;
  std::thread server_;
  std::vector<std::thread> echoers_;
};

void BM_PlainEchoServer(benchmark::State& state) {
  PlainEchoServer server;
  {
    auto connection = AgentConnection::connect(server.path());
    std::vector<double> latencies;
    std::int64_t id = 0;
    for (auto _ : state) {
      double micros = roundTrip(connection, ++id);
      if (micros < 0) {
        state.SkipWithError("round trip failed");
        break;
      }
      latencies.push_back(micros);
    }
    reportPercentiles(state, latencies);
  }
}
BENCHMARK(BM_PlainEchoServer)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Each of 32 connections calls in turn at the same time; the latencies of every call of one round.
template <typename Server>
std::vector<double> thirtyTwoConnectionsRound(Server& server) {
  constexpr int connections = 32;
  constexpr int callsEach = 200;
  std::vector<std::vector<double>> perThread(connections);
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&, t] {
      auto connection = AgentConnection::connect(server.path());
      for (int i = 1; i <= callsEach; ++i) {
        double micros = roundTrip(connection, i);
        if (micros >= 0) perThread[static_cast<std::size_t>(t)].push_back(micros);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<double> latencies;
  for (auto& list : perThread) latencies.insert(latencies.end(), list.begin(), list.end());
  return latencies;
}

template <typename Server>
void thirtyTwoConnections(benchmark::State& state, Server& server) {
  std::vector<double> latencies;
  for (auto _ : state) {
    std::vector<double> round = thirtyTwoConnectionsRound(server);
    latencies.insert(latencies.end(), round.begin(), round.end());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(latencies.size()));
  reportPercentiles(state, latencies);
}

double percentile(std::vector<double> latencies, double share) {
  if (latencies.empty()) return 0;
  std::sort(latencies.begin(), latencies.end());
  return latencies[static_cast<std::size_t>(share * static_cast<double>(latencies.size() - 1))];
}

// The gateway and the plain echo server side by side: rounds of 32 connections taking turns, so
// that both see the same load on a shared machine, after one round each that is not counted (the
// first connections start the threads that later ones reuse). Targets: the gateway's p99 at most
// 3x the echo server's, and a single caller's p50 at most 3x.
void BM_ThirtyTwoConnectionsBesideEcho(benchmark::State& state) {
  BenchGateway gateway;
  PlainEchoServer echo;
  thirtyTwoConnectionsRound(gateway);
  thirtyTwoConnectionsRound(echo);
  std::vector<double> gatewayLatencies;
  std::vector<double> echoLatencies;
  for (auto _ : state) {
    std::vector<double> round = thirtyTwoConnectionsRound(gateway);
    gatewayLatencies.insert(gatewayLatencies.end(), round.begin(), round.end());
    round = thirtyTwoConnectionsRound(echo);
    echoLatencies.insert(echoLatencies.end(), round.begin(), round.end());
  }
  std::vector<double> gatewaySingle;
  std::vector<double> echoSingle;
  {
    auto toGateway = AgentConnection::connect(gateway.path());
    auto toEcho = AgentConnection::connect(echo.path());
    for (std::int64_t id = 1; id <= 2000; ++id) {
      const double viaGateway = roundTrip(toGateway, id);
      const double viaEcho = roundTrip(toEcho, id);
      if (viaGateway < 0 || viaEcho < 0) {
        state.SkipWithError("round trip failed");
        return;
      }
      gatewaySingle.push_back(viaGateway);
      echoSingle.push_back(viaEcho);
    }
  }
  const double gatewayP99 = percentile(gatewayLatencies, 0.99);
  const double echoP99 = percentile(echoLatencies, 0.99);
  const double gatewayP50 = percentile(gatewaySingle, 0.50);
  const double echoP50 = percentile(echoSingle, 0.50);
  state.counters["p99_us"] = gatewayP99;
  state.counters["echoP99_us"] = echoP99;
  state.counters["p99Ratio"] = gatewayP99 / echoP99;
  state.counters["singleP50_us"] = gatewayP50;
  state.counters["echoSingleP50_us"] = echoP50;
  state.counters["singleP50Ratio"] = gatewayP50 / echoP50;
  state.counters["targetRatio"] = 3;
}
BENCHMARK(BM_ThirtyTwoConnectionsBesideEcho)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThirtyTwoConnections(benchmark::State& state) {
  BenchGateway gateway;
  thirtyTwoConnections(state, gateway);
}
BENCHMARK(BM_ThirtyTwoConnections)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the figure above: the same 32 callers against the plain echo server.
void BM_ThirtyTwoConnectionsPlainEcho(benchmark::State& state) {
  PlainEchoServer server;
  thirtyTwoConnections(state, server);
}
BENCHMARK(BM_ThirtyTwoConnectionsPlainEcho)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
