// The commands of an agent panel's session model: send, paste, answer, interrupt, switch model,
// restart, kill, hand-off to a terminal and resize. Registry calls run off the GUI thread.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWExecution/AgentSessionRegistry.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"

namespace tw {

namespace {

struct Attempt {
  std::optional<AgentSessionStatus> status;
  std::optional<std::string> error;
  bool ok = false;
};

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

void TerminalSessionModel::toast(int tone, const std::string& title, const std::optional<std::string>& detail) {
  if (toasts_) toasts_->show(static_cast<ToastTone>(tone), title, detail);
}

void TerminalSessionModel::storeStatus(std::optional<AgentSessionStatus> status) {
  if (status == status_) return;
  status_ = std::move(status);
  notify();
}

void TerminalSessionModel::refreshStatus() {
  OffGuiRunner::shared().run<std::optional<AgentSessionStatus>>(
      this, "status", [registry = registry_, appID = identity_.appID](std::stop_token) { return registry->status(appID); },
      [this](std::optional<AgentSessionStatus> status) { storeStatus(std::move(status)); });
}

void TerminalSessionModel::sendDraft() {
  const std::string text = trimmed(draft_);
  if (text.empty() && attachments_.empty()) return;
  const std::string keptDraft = draft_;
  const std::vector<std::string> keptAttachments = attachments_;
  setDraft("");
  setAttachments({});
  send(text, keptAttachments, [this, keptDraft, keptAttachments](bool sent) {
    if (sent || !draft_.empty()) return;
    setDraft(keptDraft);
    setAttachments(keptAttachments);
  });
}

void TerminalSessionModel::send(std::string text, std::vector<std::string> imagePaths, std::function<void(bool)> done) {
  const bool running = status_ && status_->running;
  struct Sent {
    Attempt start;
    bool sent = false;
  };
  OffGuiRunner::shared().run<Sent>(
      this, "send:" + std::to_string(++commands_),
      [registry = registry_, appID = identity_.appID, cwd = identity_.cwd, running, text = std::move(text),
       images = std::move(imagePaths)](std::stop_token) {
        Sent result;
        if (!running) {
          try {
            result.start.status = registry->ensureSession(appID, cwd, std::nullopt);
            result.start.ok = true;
          } catch (const std::exception& error) {
            result.start.error = error.what();
            return result;
          }
        }
        result.sent = registry->sendMessage(appID, text, images, AgentUserMessage::Origin::human);
        return result;
      },
      [this, done = std::move(done)](Sent result) {
        if (result.start.error) {
          setBanner({Banner::Kind::error, *result.start.error});
          toast(static_cast<int>(ToastTone::err), commandLabel() + TW_L(" could not start", "Agent toast"), result.start.error);
          if (done) done(false);
          return;
        }
        if (result.start.ok) {
          storeStatus(result.start.status);
          setBanner({});
          if (!suspended_) attach();
        }
        if (!result.sent) {
          toast(static_cast<int>(ToastTone::err), TW_L("Message not sent", "Agent toast"),
                TW_L("The ", "Agent toast") + commandLabel() + TW_L(" session is not running.", "Agent toast"));
        }
        if (done) done(result.sent);
      });
}

void TerminalSessionModel::confirmInject(std::string text) {
  struct Injected {
    Attempt start;
    bool delivered = false;
    std::optional<AgentSessionStatus> status;
  };
  OffGuiRunner::shared().run<Injected>(
      this, "inject",
      [registry = registry_, appID = identity_.appID, cwd = identity_.cwd, text = std::move(text)](std::stop_token) {
        Injected result;
        try {
          registry->ensureSession(appID, cwd, std::nullopt);
          result.start.ok = true;
        } catch (const std::exception& error) {
          result.start.error = error.what();
          return result;
        }
        result.delivered = registry->inject(appID, text, std::nullopt) > 0;
        result.status = registry->status(appID);
        return result;
      },
      [this](Injected result) {
        if (result.start.error) {
          setBanner({Banner::Kind::error, *result.start.error});
          toast(static_cast<int>(ToastTone::err), commandLabel() + TW_L(" spawn failed", "Agent toast"), result.start.error);
          return;
        }
        if (!suspended_) attach();
        if (!result.delivered) {
          toast(static_cast<int>(ToastTone::err), TW_L("Prompt not sent", "Agent toast"),
                TW_L("The ", "Agent toast") + commandLabel() +
                    TW_L(" session isn't running — press Retry in its panel, then try again.", "Agent toast"));
        }
        storeStatus(result.status);
      });
}

void TerminalSessionModel::respond(const AgentRequest& request, const AgentDecision& decision) {
  OffGuiRunner::shared().run<bool>(
      this, "respond:" + request.id,
      [registry = registry_, appID = identity_.appID, id = request.id, decision](std::stop_token) {
        return registry->respondIfPending(appID, id, decision);
      },
      [this](bool ok) {
        if (ok) return;
        toast(static_cast<int>(ToastTone::warn), TW_L("That prompt is no longer waiting", "Agent toast"),
              TW_L("The turn ended or the agent withdrew it.", "Agent toast"));
      });
}

void TerminalSessionModel::interrupt() {
  OffGuiRunner::shared().post([registry = registry_, appID = identity_.appID](std::stop_token) { registry->interrupt(appID); });
}

void TerminalSessionModel::switchModel(std::optional<std::string> model) {
  if (busy_) return;
  setBusy(true);
  OffGuiRunner::shared().run<Attempt>(
      this, "switch-model",
      [registry = registry_, appID = identity_.appID, cwd = identity_.cwd, model = std::move(model)](std::stop_token) {
        Attempt result;
        try {
          registry->setModel(appID, cwd, model);
          result.status = registry->status(appID);
          result.ok = true;
        } catch (const std::exception& error) {
          result.error = error.what();
        }
        return result;
      },
      [this](Attempt result) {
        if (result.ok) {
          storeStatus(result.status);
          followNewSession();
        } else {
          toast(static_cast<int>(ToastTone::err), TW_L("Model switch failed", "Agent toast"), result.error);
        }
        setBusy(false);
      });
}

void TerminalSessionModel::restart(std::optional<std::string> model, bool clearModel) {
  if (busy_) return;
  setBusy(true);
  const bool wasError = banner_.kind == Banner::Kind::error;
  OffGuiRunner::shared().run<Attempt>(
      this, "restart",
      [registry = registry_, appID = identity_.appID, cwd = identity_.cwd, model = std::move(model), clearModel,
       wasError](std::stop_token) {
        Attempt result;
        // After a failed start the agent may have been installed since: look it up afresh.
        if (wasError) registry->invalidateShellCache();
        try {
          result.status = registry->restart(appID, cwd, model, clearModel);
          result.ok = true;
        } catch (const std::exception& error) {
          result.error = error.what();
        }
        return result;
      },
      [this](Attempt result) {
        if (result.ok) {
          storeStatus(result.status);
          followNewSession();
        } else {
          setBanner({Banner::Kind::error, result.error.value_or("")});
          toast(static_cast<int>(ToastTone::err), commandLabel() + TW_L(" restart failed", "Agent toast"), result.error);
        }
        setBusy(false);
      });
}

void TerminalSessionModel::kill() {
  OffGuiRunner::shared().run<std::optional<AgentSessionStatus>>(
      this, "kill",
      [registry = registry_, appID = identity_.appID](std::stop_token) {
        registry->kill(appID);
        return registry->status(appID);
      },
      [this](std::optional<AgentSessionStatus> status) { storeStatus(std::move(status)); });
}

std::string TerminalSessionModel::shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string TerminalSessionModel::handoffCommand(AgentKind kind, const std::string& cwd, const std::string& sessionID) {
  const std::string resume = kind == AgentKind::claude ? "claude --resume" : "codex resume";
  return "cd " + shellQuoted(cwd) + " && " + resume + " " + shellQuoted(sessionID);
}

void TerminalSessionModel::handOffToTerminal() {
  std::optional<std::string> id = meta_.sessionID;
  if (!id && status_) id = status_->sessionID;
  const std::string refused = TW_L("Couldn't open Terminal", "Agent toast");
  if (!id) {
    toast(static_cast<int>(ToastTone::warn), TW_L("Nothing to hand over yet", "Agent toast"),
          TW_L("Send a first message so ", "Agent toast") + commandLabel() +
              TW_L(" has a conversation to resume.", "Agent toast"));
    return;
  }
  // The terminal runs the command through a shell line by line: a line break would split it.
  if (hasLineBreak(*id) || hasLineBreak(identity_.cwd)) {
    toast(static_cast<int>(ToastTone::err), refused,
          TW_L("The folder or the conversation id holds a line break.", "Agent toast"));
    return;
  }
  struct HandedOff {
    std::optional<std::string> error;
    std::optional<AgentSessionStatus> status;
    bool killed = false;
  };
  std::function<std::optional<std::string>()> find = findTerminal;
  if (!find) find = [] { return OpenIn::terminalEmulator(); };
  auto run = runInTerminal;
  if (!run) {
    run = [](const std::string& command, std::function<void(const std::string&)> onFailure) {
      OpenIn::terminal(command, std::move(onFailure));
    };
  }
  QPointer<TerminalSessionModel> self(this);
  auto onFailure = [self](const std::string& message) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, message] {
          if (!self) return;
          self->toast(static_cast<int>(ToastTone::err), TW_L("Couldn't open Terminal", "Agent toast"),
                      message + TW_L(" — check that a terminal emulator is installed ($TERMINAL or x-terminal-emulator).",
                                     "Agent toast"));
        },
        Qt::QueuedConnection);
  };
  OffGuiRunner::shared().run<HandedOff>(
      this, "handoff",
      [registry = registry_, appID = identity_.appID, command = handoffCommand(identity_.kind, identity_.cwd, *id), find,
       run, onFailure](std::stop_token) {
        HandedOff result;
        // With no terminal to continue in, the embedded session is left alone.
        if (!find()) {
          result.error = TW_L("No terminal emulator was found. Set $TERMINAL or install x-terminal-emulator.", "Agent toast");
          return result;
        }
        registry->kill(appID);
        result.killed = true;
        result.status = registry->status(appID);
        try {
          run(command, onFailure);
        } catch (const std::exception& error) {
          result.error = error.what();
        }
        return result;
      },
      [this, refused](HandedOff result) {
        if (result.killed) storeStatus(result.status);
        if (result.error) toast(static_cast<int>(ToastTone::err), refused, result.error);
      });
}

void TerminalSessionModel::resizeTerminal(int rows, int columns) {
  if (rows < 2 || columns < 2) return;
  OffGuiRunner::shared().post([registry = registry_, appID = identity_.appID, rows, columns](std::stop_token) {
    registry->resize(appID, rows, columns);
  });
}

}  // namespace tw
