#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "TWCore/Localization.hpp"
#include "TWExecution/AgentSessionRegistry.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"

namespace tw {

// One connect run. GUI thread only: a detach or a newer run marks it cancelled, and nothing it
// started applies anything afterwards.
struct TerminalSessionModel::Run {
  bool cancelled = false;
  std::jthread reader;  // reads the session's frames; stopped and joined when the run is dropped
  ~Run() {
    reader.request_stop();
    if (reader.joinable()) reader.join();
  }
};

// Writes queued input to the session one buffer at a time, in queue order, on its own thread.
struct TerminalSessionModel::Writer {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::deque<std::string> queue;
  std::jthread thread;

  Writer(std::shared_ptr<AgentSessionRegistry> registry, std::string appID) {
    thread = std::jthread([this, registry = std::move(registry), appID = std::move(appID)](std::stop_token stop) {
      while (true) {
        std::string bytes;
        {
          std::unique_lock lock(mutex);
          if (!wake.wait(lock, stop, [&] { return !queue.empty(); })) return;
          bytes = std::move(queue.front());
          queue.pop_front();
        }
        registry->write(appID, bytes);
      }
    });
  }
  ~Writer() {
    thread.request_stop();
    if (thread.joinable()) thread.join();
  }
  void push(std::string bytes) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(bytes));
    }
    wake.notify_one();
  }
};

struct TerminalSessionModel::Connected {
  std::optional<AgentSessionStatus> ensured;
  std::optional<std::string> error;
  std::optional<AgentSessionRegistry::TerminalSubscription> terminal;
  std::optional<AgentSessionRegistry::ConversationSubscription> conversation;
  std::optional<AgentSessionStatus> latest;
};

namespace {

void onGuiThread(std::function<void()> call) {
  auto* application = QCoreApplication::instance();
  if (!application) return;
  QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}

}  // namespace

TerminalSessionModel::TerminalSessionModel(Identity identity, std::shared_ptr<AgentSessionRegistry> registry,
                                           std::shared_ptr<ToastPresenter> toasts, AgentEngine engine, QObject* parent)
    : QObject(parent),
      identity_(std::move(identity)),
      registry_(std::move(registry)),
      toasts_(std::move(toasts)),
      engine_(engine) {}

TerminalSessionModel::~TerminalSessionModel() {
  if (run_) run_->cancelled = true;
  run_.reset();
  writer_.reset();
}

// ---- Setters that notify only on a change ----

void TerminalSessionModel::setEngine(AgentEngine engine) {
  if (engine == engine_) return;
  engine_ = engine;
  notify();
}

void TerminalSessionModel::setDraft(std::string draft) {
  if (draft == draft_) return;
  draft_ = std::move(draft);
  notify();
}

void TerminalSessionModel::setAttachments(std::vector<std::string> attachments) {
  if (attachments == attachments_) return;
  attachments_ = std::move(attachments);
  notify();
}

void TerminalSessionModel::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  notify();
}

void TerminalSessionModel::setBanner(Banner banner) {
  if (banner == banner_) return;
  banner_ = std::move(banner);
  notify();
}

void TerminalSessionModel::setTerminalView(LiveFollowingTerminalView* view) {
  if (view == terminalView_.data()) return;
  terminalView_ = view;
  notify();
}

void TerminalSessionModel::setShowPromptModal(bool shown) {
  if (shown == showPromptModal_) return;
  showPromptModal_ = shown;
  notify();
}

// ---- Attaching ----

void TerminalSessionModel::attach() {
  suspended_ = false;
  if (consuming_) return;
  writer_ = std::make_unique<Writer>(registry_, identity_.appID);
  if (run_) run_->cancelled = true;
  auto run = std::make_shared<Run>();
  run_ = run;
  consuming_ = true;
  setBanner({});
  connecting_ = true;
  notify();
  const bool terminal = engine_ == AgentEngine::terminal;
  OffGuiRunner::shared().run<std::shared_ptr<Connected>>(
      this, "connect",
      [registry = registry_, appID = identity_.appID, cwd = identity_.cwd, terminal, engine = engine_](std::stop_token) {
        auto result = std::make_shared<Connected>();
        try {
          result->ensured = registry->ensureSession(appID, cwd, std::nullopt);
        } catch (const std::exception& error) {
          result->error = error.what();
          return result;
        }
        if (result->ensured->engine != engine) return result;
        if (terminal) {
          result->terminal = registry->subscribe(appID);
        } else {
          result->conversation = registry->subscribeConversation(appID);
        }
        result->latest = registry->status(appID);
        return result;
      },
      [this, run](std::shared_ptr<Connected> result) { connected(run, std::move(result)); });
}

void TerminalSessionModel::connected(const std::shared_ptr<Run>& run, std::shared_ptr<Connected> result) {
  if (run->cancelled) return;
  if (result->error) {
    setBanner({Banner::Kind::error, *result->error});
    consuming_ = false;
    clearConnecting(run);
    return;
  }
  status_ = result->ensured;
  notify();
  if (result->ensured->engine != engine_) {
    // The panel shows the other engine's view, whose attach starts afresh.
    engine_ = result->ensured->engine;
    consuming_ = false;
    clearConnecting(run);
    return;
  }
  if (engine_ == AgentEngine::terminal) {
    if (!result->terminal) {
      setBanner({Banner::Kind::error, TW_L("no session slot for ", "Agent panel banner") + identity_.appID});
      consuming_ = false;
      clearConnecting(run);
      return;
    }
    resetView();
    auto scrollback = std::make_shared<std::string>(std::move(result->terminal->replay));
    replay(run, scrollback, 0, [this, run, result] {
      if (auto* view = terminalView(); view && view->rows() >= 2 && view->columns() >= 2) {
        OffGuiRunner::shared().post([registry = registry_, appID = identity_.appID, rows = view->rows(),
                                     columns = view->columns()](std::stop_token) { registry->resize(appID, rows, columns); });
      }
      startStreaming(run, result);
    });
    return;
  }
  if (!result->conversation) {
    setBanner({Banner::Kind::error, TW_L("no conversation for ", "Agent panel banner") + identity_.appID});
    consuming_ = false;
    clearConnecting(run);
    return;
  }
  applySnapshot(result->conversation->transcript);
  startStreaming(run, result);
}

void TerminalSessionModel::resetView() {
  auto* view = terminalView();
  if (!view) return;
  view->setFollowsLiveOutput(true);
  view->setPreservingLiveTail(true);
  view->reset();
  view->scrollTo(1.0);
  view->setPreservingLiveTail(false);
}

// The scroll-back goes in slices with a pause between them, so the window keeps drawing.
void TerminalSessionModel::replay(const std::shared_ptr<Run>& run, std::shared_ptr<std::string> scrollback,
                                  std::size_t from, std::function<void()> then) {
  if (run->cancelled) return;
  if (from >= scrollback->size()) {
    then();
    return;
  }
  const std::size_t length = std::min(replaySliceBytes, scrollback->size() - from);
  if (auto* view = terminalView()) {
    const bool follows = view->followsLiveOutput();
    view->setPreservingLiveTail(follows);
    view->feed(std::string_view(*scrollback).substr(from, length));
    if (follows) view->scrollTo(1.0);
    view->setPreservingLiveTail(false);
  }
  const std::size_t next = from + length;
  if (next >= scrollback->size()) {
    then();
    return;
  }
  QTimer::singleShot(replayPause, this, [this, run, scrollback, next, then = std::move(then)]() mutable {
    replay(run, scrollback, next, std::move(then));
  });
}

void TerminalSessionModel::startStreaming(const std::shared_ptr<Run>& run, std::shared_ptr<Connected> result) {
  if (run->cancelled) return;
  if (result->latest) applyTerminalFrame(TerminalFrame::withStatus(*result->latest));
  clearConnecting(run);
  QPointer<TerminalSessionModel> self(this);
  const std::weak_ptr<Run> weakRun = run;
  auto deliver = [self, weakRun](std::function<void(TerminalSessionModel&)> apply) {
    onGuiThread([self, weakRun, apply = std::move(apply)] {
      const auto live = weakRun.lock();
      if (!self || !live || live->cancelled) return;
      apply(*self);
    });
  };
  if (result->terminal) {
    run->reader = std::jthread([frames = std::move(result->terminal->frames), deliver](std::stop_token stop) mutable {
      while (auto frame = frames.receive(stop)) {
        deliver([frame = std::move(*frame)](TerminalSessionModel& model) { model.applyTerminalFrame(frame); });
      }
      if (!stop.stop_requested()) deliver([](TerminalSessionModel& model) { model.streamEnded(model.run_); });
    });
  } else {
    run->reader = std::jthread([frames = std::move(result->conversation->frames), deliver](std::stop_token stop) mutable {
      while (auto frame = frames.receive(stop)) {
        deliver([frame = std::move(*frame)](TerminalSessionModel& model) { model.applyConversationFrame(frame); });
      }
      if (!stop.stop_requested()) deliver([](TerminalSessionModel& model) { model.streamEnded(model.run_); });
    });
  }
}

void TerminalSessionModel::streamEnded(const std::shared_ptr<Run>& run) {
  if (!run || run->cancelled) return;
  consuming_ = false;
  if (banner_.kind == Banner::Kind::none) {
    setBanner({Banner::Kind::stopped, TW_L("session ended", "Agent panel banner")});
  } else {
    notify();
  }
}

void TerminalSessionModel::followNewSession() {
  if (run_) run_->cancelled = true;
  consuming_ = false;
  setBanner({});
  if (!suspended_) attach();
}

void TerminalSessionModel::clearConnecting(const std::shared_ptr<Run>& run) {
  if (!current(run) || !connecting_) return;
  connecting_ = false;
  notify();
}

void TerminalSessionModel::detach() {
  suspended_ = true;
  if (run_) run_->cancelled = true;
  run_.reset();
  writer_.reset();
  if (consuming_ || connecting_) {
    consuming_ = false;
    connecting_ = false;
    notify();
  }
}

void TerminalSessionModel::sendBytes(std::string bytes) {
  if (writer_) writer_->push(std::move(bytes));
}

// ---- Frames ----

void TerminalSessionModel::applyTerminalFrame(const TerminalFrame& frame) {
  switch (frame.kind) {
    case TerminalFrame::Kind::output:
      if (!frame.bytes.empty()) {
        if (auto* view = terminalView()) view->feedLiveOutput(frame.bytes);
      }
      return;
    case TerminalFrame::Kind::ended: setBanner({Banner::Kind::stopped, frame.reason}); return;
    case TerminalFrame::Kind::status: {
      if (!frame.status) return;
      if (frame.status != status_) {
        status_ = frame.status;
        notify();
      }
      if (frame.status->running) {
        setBanner({});
      } else if (frame.status->exitCode) {
        setBanner({Banner::Kind::stopped,
                   TW_L("exited (", "Agent panel banner") + std::to_string(*frame.status->exitCode) + ")"});
      }
      return;
    }
    case TerminalFrame::Kind::reset:
      resetView();
      setBanner({});
      return;
  }
}

void TerminalSessionModel::applySnapshot(const AgentTranscript& transcript) {
  items_ = transcript.items;
  itemIndex_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) itemIndex_[items_[i].id] = i;
  meta_ = transcript.meta;
  ++revision_;
  notify();
}

void TerminalSessionModel::applyConversationFrame(const ConversationFrame& frame) {
  switch (frame.kind) {
    case ConversationFrame::Kind::snapshot:
      if (frame.transcript) applySnapshot(*frame.transcript);
      return;
    case ConversationFrame::Kind::upsert: {
      if (!frame.item) return;
      const auto found = itemIndex_.find(frame.item->id);
      if (found != itemIndex_.end() && found->second < items_.size() && items_[found->second].id == frame.item->id) {
        items_[found->second] = *frame.item;
      } else {
        itemIndex_[frame.item->id] = items_.size();
        items_.push_back(*frame.item);
      }
      ++revision_;
      notify();
      return;
    }
    case ConversationFrame::Kind::meta:
      if (frame.meta) meta_ = *frame.meta;
      ++revision_;
      notify();
      return;
    case ConversationFrame::Kind::status:
      if (frame.status) applyTerminalFrame(TerminalFrame::withStatus(*frame.status));
      return;
    case ConversationFrame::Kind::ended: setBanner({Banner::Kind::stopped, frame.reason}); return;
  }
}

// ---- The chip ----

std::string TerminalSessionModel::statusLabel() const {
  if (busy_) return TW_L("starting", "Agent session status chip");
  if (banner_.kind == Banner::Kind::error) return TW_L("error", "Agent session status chip");
  if (engine_ == AgentEngine::structured && status_ && status_->running) {
    if (!meta_.requests.empty()) return TW_L("waiting for you", "Agent session status chip");
    switch (meta_.phase) {
      case AgentTranscriptMeta::Phase::idle: return TW_L("ready", "Agent session status chip");
      case AgentTranscriptMeta::Phase::working: return TW_L("working", "Agent session status chip");
      case AgentTranscriptMeta::Phase::ended: return TW_L("ended", "Agent session status chip");
      case AgentTranscriptMeta::Phase::connecting: return TW_L("connecting", "Agent session status chip");
    }
  }
  if (!status_) return TW_L("idle", "Agent session status chip");
  if (status_->running) return TW_L("running", "Agent session status chip");
  if (!status_->exitCode) return TW_L("idle", "Agent session status chip");
  return TW_L("exited", "Agent session status chip");
}

Theme::Tone TerminalSessionModel::statusTone() const {
  if (busy_) return Theme::Tone::caution;
  if (banner_.kind == Banner::Kind::error) return Theme::Tone::critical;
  if (!status_) return Theme::Tone::neutral;
  if (engine_ == AgentEngine::structured && status_->running && !meta_.requests.empty()) return Theme::Tone::accent;
  if (status_->running) return Theme::Tone::positive;
  return Theme::Tone::neutral;
}

std::string TerminalSessionModel::commandLabel() const {
  if (identity_.kind == AgentKind::claude) return "claude";
  return engine_ == AgentEngine::terminal ? "codex --yolo" : "codex";
}

}  // namespace tw
