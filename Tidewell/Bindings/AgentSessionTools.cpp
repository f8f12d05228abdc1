#include "Tidewell/Bindings/AgentSessionTools.hpp"

#include "TWCore/ISODate.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Handoffs/ConversationMarkdown.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "TWExecution/AgentSessionRegistry.hpp"
#include "TWExecution/TerminalCapture.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/PromptDelivery.hpp"
#include "Tidewell/Container/TerminalPanels.hpp"

namespace tw::AgentBindings {

namespace {

constexpr std::string_view portfolioSessionID = "__portfolio__";
constexpr double unsentTypingWindowSeconds = 600;

JSONValue optionalText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

std::string kindArgument(const ToolArguments& args) {
  std::string kind = args.requireString("kind");
  if (kind != "claude" && kind != "codex") throw AgentError::badInput("claude | codex", "kind");
  return kind;
}

AgentSessionRegistry& registryOf(AppServices& services, const std::string& kind) {
  return kind == "codex" ? *services.codexRegistry : *services.claudeRegistry;
}

// Where a session tool acts: an app's project folder, or the portfolio's first root.
struct SessionTarget {
  std::optional<AppSummary> app;
  std::filesystem::path folder;
  std::string sessionID() const { return app ? app->id : std::string(portfolioSessionID); }
  std::string displayName() const { return app ? app->id : "portfolio"; }
};

SessionTarget resolveSessionTarget(const ToolArguments& args, AppServices& services) {
  if (auto appId = args.string("appId"); appId && !appId->empty()) {
    ResolvedApp resolved = resolveApp(*appId, *services.scanner, *services.configStore);
    return {resolved.summary, resolved.root};
  }
  if (args.boolValue("portfolio", false)) {
    TWConfig config = services.configStore->ensureLoaded();
    if (config.portfolioRoots.empty())
      throw AgentError::notConfigured("no portfolio root configured", "portfolio_root");
    return {std::nullopt, TWConfig::canonicalPath(config.portfolioRoots.front().path)};
  }
  throw AgentError::badInput("appId (or portfolio: true) is required", "appId");
}

void refuseOwnSession(const std::string& kind, const std::string& sessionID) {
  if (AgentContext::current().isSession(kind, sessionID)) throw AgentError::selfReference(kind, sessionID);
}

AgentError destructiveDisabled(std::string message) {
  return AgentError(AgentError::Code::denied, std::move(message), {{"reason", JSONValue("destructive_disabled")}});
}

JSONValue questionJSON(const AgentQuestion& question) {
  JSONValue::Array options;
  for (const auto& option : question.options)
    options.push_back(JSONValue::object({{"label", option.label}, {"description", option.description}}));
  return JSONValue::object({{"id", question.id},
                            {"question", question.question},
                            {"header", question.header},
                            {"multiSelect", question.multiSelect},
                            {"options", JSONValue(std::move(options))}});
}

// The last code block of the newest assistant reply that has one, as its Markdown reads.
std::optional<TerminalCapture::Fence> lastAssistantFence(const AgentTranscript& transcript) {
  for (auto item = transcript.items.rbegin(); item != transcript.items.rend(); ++item)
    if (auto* assistant = std::get_if<AgentAssistantText>(&item->kind))
      if (auto block = ConversationMarkdown::lastCodeBlock(assistant->text))
        return TerminalCapture::Fence{block->first, block->second};
  return std::nullopt;
}

JSONValue fenceJSON(const std::optional<TerminalCapture::Fence>& fence) {
  if (!fence) return JSONValue();
  return JSONValue::object({{"lang", fence->lang}, {"content", fence->content}});
}

// The last `count` user-perceived characters would need a grapheme walk; code points are close
// enough for a tail and never split a UTF-8 sequence.
std::string lastCharacters(const std::string& text, std::size_t count) {
  std::size_t position = text.size();
  std::size_t taken = 0;
  while (position > 0 && taken < count) {
    --position;
    if ((static_cast<unsigned char>(text[position]) & 0xc0) != 0x80) ++taken;
  }
  return text.substr(position);
}

Handler listHandler(AppServices& services) {
  return [&services](const ToolCall& call) {
    std::optional<std::string> only;
    if (auto value = call.args.value("kind"); value && value->stringValue()) {
      only = trimmingWhitespaceAndNewlines(*value->stringValue());
      if (*only != "claude" && *only != "codex") throw AgentError::badInput("claude | codex (or omit for both)", "kind");
    }
    JSONValue::Array sessions;
    for (const char* kind : {"claude", "codex"}) {
      if (only && *only != kind) continue;
      for (const auto& status : registryOf(services, kind).allStatuses())
        sessions.push_back(sessionStatusJSON(status, kind));
    }
    return JSONValue::object({{"sessions", JSONValue(std::move(sessions))},
                              {"maxSessions", static_cast<int>(AgentSessionRegistry::capacity)}});
  };
}

Handler readHandler(AppServices& services) {
  return [&services](const ToolCall& call) {
    std::string kind = kindArgument(call.args);
    auto& registry = registryOf(services, kind);
    std::string appId = std::string(portfolioSessionID);
    if (auto value = call.args.value("appId"); value && value->stringValue())
      appId = trimmingWhitespaceAndNewlines(*value->stringValue());
    std::int64_t tail = 16384;
    if (auto value = call.args.value("tailBytes"); value && value->intValue()) tail = *value->intValue();
    tail = std::clamp<std::int64_t>(tail, 1, 65536);
    bool withFence = call.args.value("extractFence") == JSONValue(true);

    if (auto transcript = registry.transcript(appId)) {
      std::string text = transcript->recentItems(SIZE_MAX);
      auto bytes = static_cast<std::int64_t>(text.size());
      JSONValue::Array pending;
      for (const auto& request : transcript->meta.requests) pending.push_back(requestJSON(request));
      auto status = registry.status(appId);
      JSONValue result = JSONValue::object({{"kind", kind},
                                            {"appId", appId},
                                            {"engine", "structured"},
                                            {"phase", toString(transcript->meta.phase)},
                                            {"bytes", bytes},
                                            {"text", lastCharacters(text, static_cast<std::size_t>(tail))},
                                            {"sessionId", optionalText(transcript->meta.sessionID)},
                                            {"model", optionalText(status ? status->model : transcript->meta.model)},
                                            {"pending", JSONValue(std::move(pending))}});
      if (withFence) result.set("fence", fenceJSON(lastAssistantFence(*transcript)));
      return result;
    }
    auto attached = registry.subscribe(appId);
    if (!attached) throw AgentError::notFound("session", kind + ":" + appId);
    std::string scrollback = std::move(attached->replay);
    attached.reset();
    auto bytes = static_cast<std::int64_t>(scrollback.size());
    if (scrollback.size() > static_cast<std::size_t>(tail))
      scrollback = scrollback.substr(scrollback.size() - static_cast<std::size_t>(tail));
    std::string text = TerminalCapture::stripANSI(scrollback);
    JSONValue result = JSONValue::object(
        {{"kind", kind}, {"appId", appId}, {"engine", "terminal"}, {"bytes", bytes}, {"text", text}});
    if (withFence) result.set("fence", fenceJSON(TerminalCapture::lastFence(text)));
    return result;
  };
}

Handler injectHandler(AppServices& services) {
  return [&services](const ToolCall& call) {
    std::string kind = kindArgument(call.args);
    std::string text = call.args.requireRawString("text");
    if (text.empty()) throw AgentError::badInput("text is required", "text");
    SessionTarget target = resolveSessionTarget(call.args, services);
    std::string sessionID = target.sessionID();
    refuseOwnSession(kind, sessionID);
    if (kind == "codex" && !services.currentGuardrails().allowDestructive)
      throw destructiveDisabled(
          "injecting into a Codex --yolo session can run arbitrary commands; it needs \"allow destructive\" "
          "(Settings \u2192 Agent access)");
    if (!detail::flag(call.args, "confirm") &&
        registryOf(services, kind).hasUnsubmittedInput(sessionID, unsentTypingWindowSeconds)) {
      throw AgentError::confirmRequired(
          "agent_session_inject",
          JSONValue::object({{"reason", "someone has typed into the open " + kind + " panel for " + sessionID +
                                            " without submitting \u2014 injecting appends to their text and submits both"},
                             {"kind", kind},
                             {"appId", sessionID}}));
    }
    PromptDelivery::Inject request;
    request.kind = kind == "codex" ? AgentKind::codex : AgentKind::claude;
    request.appID = sessionID;
    request.displayName = target.displayName();
    request.cwd = target.folder;
    if (target.app) request.pkg = target.app->androidApplicationId;
    request.text = text;
    request.openPanel = call.args.boolValue("openPanel", true);
    request.isPortfolio = !target.app;
    request.submit = call.args.boolValue("trailingNewline", true);
    if (auto value = call.args.value("settleMs"); value && value->intValue())
      request.settle = static_cast<double>(std::clamp<std::int64_t>(*value->intValue(), 0, 10000)) / 1000;
    request.imagePaths = call.args.stringArray("imagePaths").value_or(std::vector<std::string>{});
    auto result = services.promptDelivery->inject(request);
    JSONValue::Array evicted;
    for (auto& id : result.evicted) evicted.emplace_back(id);
    return JSONValue::object({{"kind", kind},
                              {"appId", sessionID},
                              {"bytes", static_cast<std::int64_t>(text.size())},
                              {"evicted", JSONValue(std::move(evicted))}});
  };
}

std::optional<std::string> modelArgument(const ToolArguments& args) {
  if (auto value = args.value("model"); value && value->stringValue())
    return trimmingWhitespaceAndNewlines(*value->stringValue());
  return std::nullopt;
}

Handler controlHandler(AppServices& services) {
  return [&services](const ToolCall& call) {
    std::string kind = kindArgument(call.args);
    std::string action = call.args.requireString("action");
    SessionTarget target = resolveSessionTarget(call.args, services);
    std::string appId = target.sessionID();
    std::string cwd = target.folder.string();
    auto& registry = registryOf(services, kind);
    auto status = registry.status(appId);

    if (action == "spawn") {
      auto started = registry.ensureSession(appId, cwd, modelArgument(call.args));
      return JSONValue::object({{"appId", appId},
                                {"running", started.running},
                                {"startedAt", started.startedAt ? JSONValue(ISODate::string(*started.startedAt)) : JSONValue()}});
    }
    if (action == "interrupt") {
      refuseOwnSession(kind, appId);
      if (!status || status->engine != AgentEngine::structured)
        throw AgentError::preconditionFailed(
            "interrupt needs a structured session \u2014 this one runs the legacy terminal engine", "terminal_session");
      return JSONValue::object({{"appId", appId}, {"interrupted", registry.interrupt(appId)}});
    }
    auto model = modelArgument(call.args);
    auto modelJSON = optionalText(model);
    if (action == "set_model" && kind == "claude" && status && status->engine == AgentEngine::structured &&
        status->running) {
      refuseOwnSession(kind, appId);
      registry.setModel(appId, cwd, model);
      return JSONValue::object({{"appId", appId}, {"model", modelJSON}, {"restarted", false}});
    }
    if (action == "restart" || action == "kill" || action == "set_model") {
      refuseOwnSession(kind, appId);
      if (status && status->subscribers > 0 && call.args.value("confirm") != JSONValue(true)) {
        throw AgentError::confirmRequired("agent_session_control",
                                          JSONValue::object({{"action", action},
                                                             {"appId", appId},
                                                             {"kind", kind},
                                                             {"panelOpen", true},
                                                             {"subscribers", status->subscribers}}));
      }
      if (action == "kill") {
        registry.kill(appId);
        return JSONValue::object({{"appId", appId}, {"killed", true}});
      }
      if (action == "set_model") {
        bool resumed = status && status->engine == AgentEngine::structured && !status->running && status->sessionID;
        registry.setModel(appId, cwd, model);
        return JSONValue::object(
            {{"appId", appId}, {"model", modelJSON}, {"restarted", !resumed}, {"resumed", resumed}});
      }
      registry.restart(appId, cwd, model, detail::flag(call.args, "clearModel"));
      return JSONValue::object({{"appId", appId}, {"restarted", true}});
    }
    // The panels belong to the window; headless there is nothing to show or close.
    const AgentKind panelKind = kind == "codex" ? AgentKind::codex : AgentKind::claude;
    if (action == "open_panel") {
      TerminalPanels::Request request{panelKind, appId, target.app ? target.app->name : target.displayName(),
                                      target.folder, target.app ? target.app->androidApplicationId : std::nullopt,
                                      !target.app};
      if (request.displayName.empty()) request.displayName = appId;
      services.main->sync([&] { TerminalPanels::of(services)->showPanel(request); });
      return JSONValue::object({{"appId", appId}, {"panel", "open"}});
    }
    if (action == "close_panel") {
      services.main->sync([&] { TerminalPanels::of(services)->closePanel(panelKind, appId); });
      return JSONValue::object({{"appId", appId}, {"panel", "closed"}});
    }
    throw AgentError::badInput("spawn | restart | kill | interrupt | set_model | open_panel | close_panel", "action");
  };
}

AgentDecision decisionArgument(const ToolArguments& args) {
  std::string decision = args.requireString("decision");
  if (decision == "allow") return AgentDecision::allow();
  if (decision == "allow_always") return AgentDecision::allowAlways();
  if (decision == "deny") {
    if (auto value = args.value("message"); value && value->stringValue())
      return AgentDecision::deny(trimmingWhitespaceAndNewlines(*value->stringValue()));
    return AgentDecision::deny();
  }
  if (decision == "answer") {
    std::map<std::string, std::vector<std::string>> answers;
    for (const auto& [question, value] : args.object("answers").value_or(JSONValue::Object{})) {
      if (auto label = value.stringValue()) {
        answers[question] = {*label};
      } else if (const auto* labels = value.arrayValue()) {
        std::vector<std::string> texts;
        for (const auto& element : *labels)
          if (auto text = element.stringValue()) texts.push_back(*text);
        if (!texts.empty()) answers[question] = std::move(texts);
      }
    }
    if (answers.empty()) throw AgentError::badInput("question id \u2192 label (or labels)", "answers");
    return AgentDecision::withAnswers(std::move(answers));
  }
  throw AgentError::badInput("allow | allow_always | deny | answer", "decision");
}

Handler respondHandler(AppServices& services) {
  return [&services](const ToolCall& call) {
    std::string kind = kindArgument(call.args);
    std::string requestId = call.args.requireString("requestId");
    SessionTarget target = resolveSessionTarget(call.args, services);
    std::string appId = target.sessionID();
    refuseOwnSession(kind, appId);
    AgentDecision decision = decisionArgument(call.args);
    bool approves = decision.kind == AgentDecision::Kind::allow || decision.kind == AgentDecision::Kind::allowAlways;
    if (approves && !services.currentGuardrails().allowDestructive)
      throw destructiveDisabled(
          "approving another session's tool use runs it; it needs \"allow destructive\" (Settings \u2192 Agent access)");
    try {
      registryOf(services, kind).respond(appId, requestId, decision);
    } catch (const AgentRespondError& error) {
      switch (error.which()) {
        case AgentRespondError::Case::unknownRequest:
          throw AgentError::notFound("prompt", requestId);
        case AgentRespondError::Case::decisionMismatch:
          throw AgentError::badInput(error.what(), "decision");
        case AgentRespondError::Case::noSession:
          throw AgentError::preconditionFailed("no running " + kind + " session for " + appId, "no_session");
      }
      throw;
    }
    return JSONValue::object({{"appId", appId}, {"requestId", requestId}, {"answered", true}});
  };
}

}  // namespace

JSONValue sessionStatusJSON(const AgentSessionStatus& status, const std::string& kind) {
  auto optionalInt = [](const auto& value) { return value ? JSONValue(static_cast<std::int64_t>(*value)) : JSONValue(); };
  return JSONValue::object({{"kind", kind},
                            {"appId", status.appID},
                            {"running", status.running},
                            {"startedAt", status.startedAt ? JSONValue(ISODate::string(*status.startedAt)) : JSONValue()},
                            {"idleSeconds", optionalInt(status.idleSeconds)},
                            {"subscribers", status.subscribers},
                            {"scrollbackBytes", status.scrollbackBytes},
                            {"exitCode", optionalInt(status.exitCode)},
                            {"model", optionalText(status.model)},
                            {"engine", toString(status.engine)},
                            {"phase", status.phase ? JSONValue(toString(*status.phase)) : JSONValue()},
                            {"pendingRequests", status.pendingRequests},
                            {"sessionId", optionalText(status.sessionID)}});
}

JSONValue requestJSON(const AgentRequest& request) {
  if (const auto* questions = std::get_if<std::vector<AgentQuestion>>(&request.kind)) {
    JSONValue::Array list;
    for (const auto& question : *questions) list.push_back(questionJSON(question));
    return JSONValue::object({{"id", request.id}, {"type", "question"}, {"questions", JSONValue(std::move(list))}});
  }
  const auto& prompt = std::get<AgentPermissionPrompt>(request.kind);
  return JSONValue::object({{"id", request.id},
                            {"type", "permission"},
                            {"tool", prompt.toolName},
                            {"title", prompt.title},
                            {"detail", optionalText(prompt.detail)},
                            {"canAllowAlways", prompt.canAllowAlways},
                            {"command", optionalText(prompt.command)}});
}

const std::set<std::string>& agentSessionToolNames() {
  static const std::set<std::string> names{"agent_session_list", "agent_session_read", "agent_session_inject",
                                           "agent_session_control", "agent_session_respond"};
  return names;
}

void registerAgentSessionTools(ToolRegistry& registry, AppServices& services) {
  registry.registerHandler("agent_session_list", listHandler(services));
  registry.registerHandler("agent_session_read", readHandler(services));
  registry.registerHandler("agent_session_inject", injectHandler(services));
  registry.registerHandler("agent_session_control", controlHandler(services));
  registry.registerHandler("agent_session_respond", respondHandler(services));
}

}  // namespace tw::AgentBindings
