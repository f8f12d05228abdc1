#include "Tidewell/Window/Screens/Agents/AgentActivityFeed.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <condition_variable>
#include <mutex>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Container/DoctorReportRunner.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityModel.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "agent-protocol/SocketPing.hpp"

namespace tw {

namespace {

using namespace std::chrono_literals;

// A pause that a stop request cuts short.
void pause(std::stop_token stop, std::chrono::milliseconds length) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait_for(lock, stop, length, [] { return false; });
}

Instant now() { return std::chrono::system_clock::now(); }

}  // namespace

AgentActivityFeed::AgentActivityFeed(AgentActivityModel& model, std::weak_ptr<AppServices> services, QObject* parent)
    : QObject(parent), model_(model), services_(std::move(services)), tick_(new QTimer(this)), poll_(new QTimer(this)) {
  tick_->setInterval(1000);
  poll_->setInterval(2000);
  connect(tick_, &QTimer::timeout, this, [this] {
    if (AppVisibility::shared().isVisible()) model_.tickPresence(now());
  });
  connect(poll_, &QTimer::timeout, this, [this] {
    if (AppVisibility::shared().isVisible()) refreshGateway();
  });
}

AgentActivityFeed::~AgentActivityFeed() {
  OffGuiRunner::shared().cancel(this);
  if (follower_.joinable()) {
    follower_.request_stop();
    follower_.join();
  }
}

void AgentActivityFeed::start() {
  if (started_) return;
  started_ = true;
  refreshGateway();
}

void AgentActivityFeed::refreshGateway() {
  auto services = services_.lock();
  if (!services) return;
  const std::string fallback = services->paths.agentSocket().string();
  OffGuiRunner::shared().run<AgentActivityModel::GatewayState>(
      this, "gateway",
      [services](std::stop_token) {
        return AgentActivityModel::GatewayState{services->agentGatewayStats(), services->agentGatewayError(),
                                                services->agentSocketPath()};
      },
      [this, fallback](AgentActivityModel::GatewayState state) {
        model_.applyGateway(std::move(state), fallback);
        startLoops();
      });
}

void AgentActivityFeed::startLoops() {
  if (tick_->isActive()) return;
  tick_->start();
  poll_->start();
  if (auto services = services_.lock()) {
    if (auto log = services->agentActivity()) {
      follower_ = std::jthread([this, log](std::stop_token stop) { follow(stop, log); });
    }
  }
  checkProbes();
}

void AgentActivityFeed::follow(std::stop_token stop, std::shared_ptr<ToolActivityLog> log) {
  auto versions = log->subscribe();
  while (!stop.stop_requested()) {
    if (!versions.receive(stop)) return;
    if (stop.stop_requested()) return;
    auto snapshot = log->snapshot(AgentActivityModel::historyLimit);
    // Delivered only while this feed lives: the event dies with its context object.
    QMetaObject::invokeMethod(
        this,
        [this, snapshot = std::move(snapshot)]() mutable {
          model_.applySnapshot(std::move(snapshot), now());
          ++snapshotsApplied_;
        },
        Qt::QueuedConnection);
    pause(stop, 250ms);
    AppVisibility::shared().waitUntilVisible(stop);
  }
}

void AgentActivityFeed::checkProbes() {
  auto services = services_.lock();
  if (!services || !model_.beginProbeCheck()) return;
  OffGuiRunner::shared().run<std::vector<DoctorProbe>>(
      this, "probes",
      [services](std::stop_token) {
        const auto inputs = services->agentSurfaceDoctorInputs();
        return DoctorReportRunner::agentSurfaceSection(inputs, [](const std::string& path) {
                 return SocketPing::ping(path, std::chrono::seconds(3));
               }).probes;
      },
      [this](std::vector<DoctorProbe> probes) { model_.finishProbeCheck(std::move(probes), now()); });
}

void AgentActivityFeed::clearHistory() {
  auto services = services_.lock();
  auto log = services ? services->agentActivity() : nullptr;
  if (!log) return;
  OffGuiRunner::shared().post([log](std::stop_token) { log->clearHistory(); });
}

}  // namespace tw
