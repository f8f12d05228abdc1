#include "TWExecution/CodexAppServerProtocol.hpp"

#include <charconv>
#include <cmath>

#include "TWCore/Localization.hpp"
#include "TWExecution/ClaudeToolCards.hpp"
#include "TWExecution/LineFramer.hpp"

namespace tw {

namespace {

using CodexPhase = AgentTranscriptMeta::Phase;
using CodexStatus = AgentToolCall::Status;

std::optional<std::string> jsonString(const JSONValue& object, std::string_view key) {
  const auto* value = object[key];
  return value ? value->stringValue() : std::nullopt;
}
std::string jsonStringOr(const JSONValue& object, std::string_view key, std::string fallback = "") {
  return jsonString(object, key).value_or(std::move(fallback));
}
const JSONValue::Array* jsonArray(const JSONValue& object, std::string_view key) {
  const auto* value = object[key];
  return value ? value->arrayValue() : nullptr;
}

std::string secondsText(Instant at) {
  double seconds = std::chrono::duration<double>(at.time_since_epoch()).count();
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
  std::string text(buffer, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// The text key of a JSON-RPC id.
std::string requestKey(const JSONValue& rawID) {
  if (auto number = rawID.intValue()) return std::to_string(*number);
  if (auto text = rawID.stringValue()) return *text;
  return rawID.encoded();
}

std::string responseErrorText(const JSONValue& error) {
  return errorMessage(jsonString(error, "message").value_or(TW_L("unknown error", "")));
}

CodexStatus toolStatus(const std::optional<std::string>& status, bool completed,
                       const std::optional<std::int64_t>& exitCode) {
  if (status == "completed") return exitCode && *exitCode != 0 ? CodexStatus::failed : CodexStatus::completed;
  if (status == "failed") return CodexStatus::failed;
  if (status == "declined") return CodexStatus::declined;
  return completed ? CodexStatus::completed : CodexStatus::running;
}

std::optional<AgentQuestion> questionFrom(const JSONValue& object) {
  auto id = jsonString(object, "id");
  auto text = jsonString(object, "question");
  if (!id || !text) return std::nullopt;
  AgentQuestion question{*id, *text, jsonStringOr(object, "header"), {}, false};
  if (const auto* options = jsonArray(object, "options"))
    for (const auto& option : *options)
      if (auto label = jsonString(option, "label")) question.options.push_back({*label, jsonStringOr(option, "description")});
  return question;
}

bool isCommandApproval(const std::string& method) {
  return method == "item/commandExecution/requestApproval" || method == "execCommandApproval";
}
bool isFileApproval(const std::string& method) {
  return method == "item/fileChange/requestApproval" || method == "applyPatchApproval";
}
bool isPermissionsApproval(const std::string& method) { return method == "item/permissions/requestApproval"; }
bool isUserInput(const std::string& method) { return method == "item/tool/requestUserInput"; }

}  // namespace

CodexAppServerProtocol::CodexAppServerProtocol(Config config, std::optional<AgentTranscript> seed)
    : AgentWireProtocol(std::move(seed)), config_(std::move(config)) {
  seq_ = recorder.highestSequence({"tw-user-", "warn-", "init-error-", "thread-error-", "elicit-"});
  for (const auto& item : recorder.transcript().items)
    if (const auto* notice = std::get_if<AgentNotice>(&item.kind); notice && item.id.rfind("warn-", 0) == 0)
      seenWarnings_.insert(notice->text);
}

std::string CodexAppServerProtocol::unwrapShellCommand(const std::string& text) {
  for (const char* shell : {"/bin/zsh", "/bin/bash", "/bin/sh", "zsh", "bash", "sh"}) {
    for (const char* flag : {" -lc ", " -c "}) {
      std::string prefix = std::string(shell) + flag;
      if (text.rfind(prefix, 0) != 0) continue;
      std::string rest = text.substr(prefix.size());
      if (rest.size() > 1 && (rest.front() == '\'' || rest.front() == '"') && rest.back() == rest.front())
        rest = rest.substr(1, rest.size() - 2);
      return rest;
    }
  }
  return text;
}

std::string CodexAppServerProtocol::nextNumbered(const std::string& prefix) { return prefix + std::to_string(++seq_); }

std::string CodexAppServerProtocol::makeRequest(const std::string& method, JSONValue params, Call call) {
  ++nextID_;
  calls_[nextID_] = std::move(call);
  return jsonLine(JSONValue::object(
      {{"id", nextID_}, {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
}

AgentWireProtocol::Lines CodexAppServerProtocol::startupMessages(Instant) {
  return {makeRequest("initialize",
                      JSONValue::object({{"clientInfo", JSONValue::object({{"name", "tidewell"},
                                                                           {"title", "Tidewell"},
                                                                           {"version", config_.clientVersion}})}}),
                      {CallKind::initialize, {}})};
}

std::string CodexAppServerProtocol::makeTurnStart(const std::string& clientID, const std::string& text,
                                                  const std::vector<AgentImageAttachment>& images, Instant at) {
  turnInFlight_ = true;
  recorder.updateMeta([&](AgentTranscriptMeta& meta) {
    meta.phase = CodexPhase::working;
    meta.turnStartedAt = at;
  });
  JSONValue::Array input{JSONValue::object({{"type", "text"}, {"text", text}, {"text_elements", JSONValue::array()}})};
  for (const auto& image : images) input.push_back(JSONValue::object({{"type", "localImage"}, {"path", image.path}}));
  return makeRequest("turn/start",
                     JSONValue::object({{"threadId", threadID_.value_or("")},
                                        {"clientUserMessageId", clientID},
                                        {"input", JSONValue(std::move(input))}}),
                     {CallKind::turnStart, clientID});
}

AgentWireProtocol::Lines CodexAppServerProtocol::flushQueue(Instant at) {
  if (!threadID_ || turnInFlight_ || queue_.empty()) return {};
  Queued next = std::move(queue_.front());
  queue_.pop_front();
  recorder.updateMeta([&](AgentTranscriptMeta& meta) { meta.queuedCount = static_cast<std::int64_t>(queue_.size()); });
  recorder.markSent(next.clientID);
  return {makeTurnStart(next.clientID, next.text, next.images, at)};
}

std::optional<AgentWireProtocol::Lines> CodexAppServerProtocol::sendUserMessage(
    const std::string& text, const std::vector<std::string>&, AgentUserMessage::Origin origin,
    const std::vector<AgentImageAttachment>& attachments, Instant now) {
  std::string clientID = nextNumbered("tw-user-");
  if (failedToStart_) {
    recorder.upsert({clientID + "-refused", now,
                     AgentNotice{AgentNotice::Level::error,
                                 TW_L("Codex never finished starting this session — restart it to send messages.", "")}});
    return std::nullopt;
  }
  bool sendNow = threadID_ && !turnInFlight_;
  std::vector<std::string> paths;
  for (const auto& attachment : attachments) paths.push_back(attachment.path);
  recorder.upsert({clientID, now,
                   AgentUserMessage{text, paths, origin,
                                    sendNow ? AgentUserMessage::Delivery::sent : AgentUserMessage::Delivery::queued}});
  if (sendNow) return Lines{makeTurnStart(clientID, text, attachments, now)};
  queue_.push_back({clientID, text, attachments});
  recorder.updateMeta([&](AgentTranscriptMeta& meta) { meta.queuedCount = static_cast<std::int64_t>(queue_.size()); });
  return Lines{};
}

AgentWireProtocol::Lines CodexAppServerProtocol::interrupt(Instant) {
  if (!threadID_ || !activeTurnID_) return {};
  interruptRequested_ = true;
  recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.activity = localized("Stopping…"); });
  return {makeRequest("turn/interrupt", JSONValue::object({{"threadId", *threadID_}, {"turnId", *activeTurnID_}}),
                      {CallKind::interrupt, {}})};
}

AgentWireProtocol::Lines CodexAppServerProtocol::handleLine(std::string_view text, Instant at) {
  JSONValue line;
  try {
    line = JSONValue::parse(text);
  } catch (const std::exception&) {
    return {};
  }
  if (!line.objectValue()) return {};
  JSONValue params = line["params"] ? *line["params"] : JSONValue::object();
  if (auto method = jsonString(line, "method")) {
    if (const auto* id = line["id"]; id && !id->isNull()) return handleServerRequest(*method, *id, params, at);
    return handleNotification(*method, params, at);
  }
  const auto* id = line["id"];
  auto number = id ? id->intValue() : std::nullopt;
  if (!number) return {};
  auto call = calls_.find(*number);
  if (call == calls_.end()) return {};
  Call answered = call->second;
  calls_.erase(call);
  return handleResponse(answered, line["result"], line["error"], at);
}

AgentWireProtocol::Lines CodexAppServerProtocol::handleResponse(const Call& call, const JSONValue* result,
                                                                const JSONValue* error, Instant at) {
  const JSONValue none = JSONValue::object();
  const JSONValue& body = result ? *result : none;
  switch (call.kind) {
    case CallKind::initialize: {
      if (error) {
        failedToStart_ = true;
        recorder.upsert({nextNumbered("init-error-"), at,
                         AgentNotice{AgentNotice::Level::error,
                                     TW_L("Codex refused the session: ", "") + responseErrorText(*error)}});
        recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.phase = CodexPhase::idle; });
        return {};
      }
      JSONValue thread = JSONValue::object({{"cwd", config_.cwd}, {"approvalPolicy", "never"}, {"sandbox", "danger-full-access"}});
      if (config_.model) thread.set("model", *config_.model);
      std::string method = "thread/start";
      if (config_.resumeThreadID) {
        thread.set("threadId", *config_.resumeThreadID);
        method = "thread/resume";
      }
      return {jsonLine(JSONValue::object({{"jsonrpc", "2.0"}, {"method", "initialized"}})),
              makeRequest(method, std::move(thread), {CallKind::threadStart, {}}),
              makeRequest("model/list", JSONValue::object(), {CallKind::modelList, {}})};
    }
    case CallKind::threadStart: {
      if (error) {
        failedToStart_ = true;
        recorder.upsert({nextNumbered("thread-error-"), at,
                         AgentNotice{AgentNotice::Level::error,
                                     TW_L("Codex could not start a conversation: ", "") + responseErrorText(*error)}});
        recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.phase = CodexPhase::idle; });
        return {};
      }
      const JSONValue* thread = body["thread"];
      threadID_ = thread ? jsonString(*thread, "id") : std::nullopt;
      auto model = jsonString(body, "model");
      if (!model && thread) model = jsonString(*thread, "model");
      recorder.updateMeta([&](AgentTranscriptMeta& meta) {
        meta.sessionID = threadID_;
        if (model) meta.model = model;
        meta.phase = CodexPhase::idle;
      });
      return flushQueue(at);
    }
    case CallKind::modelList: {
      if (error) return {};
      std::vector<AgentModelOption> models;
      if (const auto* data = jsonArray(body, "data"))
        for (const auto& entry : *data) {
          auto value = jsonString(entry, "model");
          if (!value) value = jsonString(entry, "id");
          if (!value) continue;
          bool isDefault = entry["isDefault"] ? entry["isDefault"]->boolValue().value_or(false) : false;
          models.push_back({*value, jsonStringOr(entry, "displayName", *value), isDefault});
        }
      if (!models.empty()) recorder.updateMeta([&](AgentTranscriptMeta& meta) { meta.models = models; });
      return {};
    }
    case CallKind::turnStart: {
      if (error) {
        turnInFlight_ = false;
        recorder.upsert({call.clientID + "-error", at,
                         AgentNotice{AgentNotice::Level::error,
                                     TW_L("Codex rejected the message: ", "") + responseErrorText(*error)}});
        recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.phase = CodexPhase::idle; });
        return flushQueue(at);
      }
      if (!activeTurnID_)
        if (const auto* turn = body["turn"]) activeTurnID_ = jsonString(*turn, "id");
      return {};
    }
    case CallKind::interrupt:
      if (error) {
        interruptRequested_ = false;
        recorder.upsert({"interrupt-" + secondsText(at), at,
                         AgentNotice{AgentNotice::Level::warning,
                                     TW_L("Codex could not stop the turn: ", "") + responseErrorText(*error)}});
      }
      return {};
    case CallKind::other:
      return {};
  }
  return {};
}

AgentWireProtocol::Lines CodexAppServerProtocol::handleServerRequest(const std::string& method, const JSONValue& rawID,
                                                                     const JSONValue& params, Instant at) {
  std::string key = requestKey(rawID);
  std::optional<std::string> itemID = jsonString(params, "itemId");
  auto answer = [&](JSONValue result) {
    return Lines{jsonLine(JSONValue::object({{"id", rawID}, {"jsonrpc", "2.0"}, {"result", std::move(result)}}))};
  };
  if (method == "mcpServer/elicitation/request") {
    recorder.upsert({nextNumbered("elicit-"), at,
                     AgentNotice{AgentNotice::Level::warning,
                                 TW_L("A Codex MCP server asked for input; Tidewell declined it.", "")}});
    return answer(JSONValue::object({{"action", "decline"}}));
  }
  AgentRequest request{key, itemID, AgentPermissionPrompt{}};
  if (isCommandApproval(method)) {
    std::string command;
    if (auto text = jsonString(params, "command")) {
      command = *text;
    } else if (const auto* parts = jsonArray(params, "command")) {
      for (const auto& part : *parts)
        if (auto word = part.stringValue()) command += (command.empty() ? "" : " ") + *word;
    }
    command = unwrapShellCommand(command);
    bool forSession = method == "execCommandApproval";
    if (const auto* decisions = jsonArray(params, "availableDecisions")) {
      for (const auto& decision : *decisions) forSession = forSession || decision.stringValue() == "acceptForSession";
    } else {
      forSession = true;
    }
    AgentPermissionPrompt prompt;
    prompt.toolName = localized("Command");
    prompt.title = command.empty() ? localized("Run a command") : elidedFirstLine(command, 400);
    prompt.detail = jsonString(params, "reason");
    prompt.canAllowAlways = forSession;
    if (!command.empty()) prompt.command = elide(command, 8192);
    request.kind = prompt;
  } else if (isFileApproval(method)) {
    AgentPermissionPrompt prompt;
    prompt.toolName = localized("File change");
    prompt.canAllowAlways = true;
    const AgentToolCall* tool = nullptr;
    if (itemID)
      if (const auto* item = recorder.item(*itemID)) tool = std::get_if<AgentToolCall>(&item->kind);
    if (tool) {
      prompt.title = tool->title;
      std::string detail;
      for (const auto& diff : tool->diffs) detail += (detail.empty() ? "" : "\n\n") + diff.path + "\n" + diff.diff;
      prompt.detail = detail;
    } else {
      prompt.title = jsonString(params, "reason").value_or(localized("Apply file changes"));
    }
    request.kind = prompt;
  } else if (isPermissionsApproval(method)) {
    AgentPermissionPrompt prompt;
    prompt.toolName = localized("Permissions");
    prompt.title = jsonString(params, "reason").value_or(localized("Grant extra permissions"));
    if (const auto* permissions = params["permissions"]) prompt.detail = elidedJSON(*permissions, 4000);
    prompt.canAllowAlways = true;
    request.kind = prompt;
  } else if (isUserInput(method)) {
    std::vector<AgentQuestion> questions;
    if (const auto* list = jsonArray(params, "questions"))
      for (const auto& entry : *list)
        if (auto question = questionFrom(entry)) questions.push_back(*question);
    request.kind = questions;
  } else {
    return {jsonLine(JSONValue::object(
        {{"error", JSONValue::object({{"code", -32601}, {"message", "Tidewell does not handle " + method}})},
         {"id", rawID},
         {"jsonrpc", "2.0"}}))};
  }
  serverRequests_[key] = {rawID, method, params};
  if (itemID && !isUserInput(method)) recorder.markAwaitingApproval(*itemID);
  recorder.updateMeta([&](AgentTranscriptMeta& meta) {
    meta.requests.push_back(request);
    meta.activity = localized(isUserInput(method) ? "Waiting for your answer" : "Waiting for permission");
  });
  return {};
}

std::optional<AgentWireProtocol::Lines> CodexAppServerProtocol::respond(const std::string& requestID,
                                                                        const AgentDecision& decision, Instant) {
  auto found = serverRequests_.find(requestID);
  if (found == serverRequests_.end()) return std::nullopt;
  using K = AgentDecision::Kind;
  const std::string& method = found->second.method;
  bool approval = isCommandApproval(method) || isFileApproval(method) || isPermissionsApproval(method);
  if ((decision.kind == K::answers && !isUserInput(method)) ||
      ((decision.kind == K::allow || decision.kind == K::allowAlways) && !approval))
    return std::nullopt;
  ServerRequest request = std::move(found->second);
  serverRequests_.erase(found);
  recorder.updateMeta([&](AgentTranscriptMeta& meta) {
    std::erase_if(meta.requests, [&](const AgentRequest& open) { return open.id == requestID; });
  });

  JSONValue result;
  if (request.method == "item/commandExecution/requestApproval" || request.method == "item/fileChange/requestApproval") {
    const char* word = decision.kind == K::deny ? "decline" : decision.kind == K::allow ? "accept" : "acceptForSession";
    result = JSONValue::object({{"decision", word}});
  } else if (request.method == "execCommandApproval" || request.method == "applyPatchApproval") {
    const char* word = decision.kind == K::deny ? "denied" : decision.kind == K::allow ? "approved" : "approved_for_session";
    result = JSONValue::object({{"decision", word}});
  } else if (isPermissionsApproval(request.method)) {
    JSONValue permissions = request.params["permissions"] ? *request.params["permissions"] : JSONValue::object();
    if (decision.kind == K::deny)
      result = JSONValue::object({{"permissions", JSONValue::object()}});
    else
      result = JSONValue::object({{"permissions", permissions}, {"scope", decision.kind == K::allow ? "turn" : "session"}});
  } else {
    JSONValue answers = JSONValue::object();
    if (decision.kind == K::answers)
      for (const auto& [question, chosen] : decision.answers) {
        JSONValue::Array list;
        for (const auto& text : chosen) list.emplace_back(text);
        answers.set(question, JSONValue::object({{"answers", JSONValue(std::move(list))}}));
      }
    result = JSONValue::object({{"answers", std::move(answers)}});
  }
  if (auto itemID = jsonString(request.params, "itemId"); itemID && !isUserInput(request.method))
    recorder.updateTool(*itemID, [&](AgentToolCall& tool) {
      tool.status = decision.kind == K::deny ? CodexStatus::declined : CodexStatus::running;
    });
  return Lines{jsonLine(JSONValue::object({{"id", request.rawID}, {"jsonrpc", "2.0"}, {"result", std::move(result)}}))};
}

void CodexAppServerProtocol::processExited(std::int32_t code, const std::optional<std::string>& stderrTail, Instant now) {
  serverRequests_.clear();
  queue_.clear();
  recorder.closeOpenItems(code == 0 ? CodexStatus::declined : CodexStatus::failed);
  recorder.updateMeta([](AgentTranscriptMeta& meta) {
    meta.phase = CodexPhase::ended;
    meta.requests.clear();
    meta.activity.reset();
    meta.turnStartedAt.reset();
    meta.queuedCount = 0;
  });
  if (code == 0) return;
  std::string text = TW_L("codex exited with code ", "") + std::to_string(code) + ".";
  if (stderrTail && !stderrTail->empty()) text += "\n" + *stderrTail;
  recorder.upsert({"exit-" + secondsText(now), now, AgentNotice{AgentNotice::Level::error, text}});
}

AgentWireProtocol::Lines CodexAppServerProtocol::handleNotification(const std::string& method, const JSONValue& params,
                                                                    Instant at) {
  auto itemID = jsonString(params, "itemId");
  auto delta = jsonString(params, "delta");
  if (method == "turn/started") {
    if (const auto* turn = params["turn"])
      if (auto id = jsonString(*turn, "id")) activeTurnID_ = id;
    turnInFlight_ = true;
    recorder.updateMeta([&](AgentTranscriptMeta& meta) {
      meta.phase = CodexPhase::working;
      if (!meta.turnStartedAt) meta.turnStartedAt = at;
    });
  } else if (method == "turn/completed") {
    recordTurnCompleted(params["turn"] ? *params["turn"] : JSONValue::object(), at);
    return flushQueue(at);
  } else if (method == "item/started" || method == "item/completed") {
    if (const auto* item = params["item"]) recordItem(*item, method == "item/completed", at);
  } else if (method == "item/agentMessage/delta") {
    if (itemID && delta && !recorder.appendAssistantText(*itemID, *delta))
      recorder.upsert({*itemID, at, AgentAssistantText{*delta, false}});
  } else if (method == "item/reasoning/summaryTextDelta" || method == "item/reasoning/textDelta") {
    if (itemID && delta && !recorder.appendReasoningText(*itemID, *delta))
      recorder.upsert({*itemID, at, AgentReasoningText{*delta}});
  } else if (method == "item/reasoning/summaryPartAdded") {
    if (itemID) recorder.appendReasoningText(*itemID, "\n\n");
  } else if (method == "item/commandExecution/outputDelta") {
    if (itemID && delta) recorder.updateTool(*itemID, [&](AgentToolCall& tool) { appendCommandOutput(*delta, tool); });
  } else if (method == "error") {
    const JSONValue* error = params["error"];
    std::string text = errorMessage(error ? jsonString(*error, "message").value_or(TW_L("unknown error", ""))
                                          : TW_L("unknown error", ""));
    bool retry = params["willRetry"] && params["willRetry"]->boolValue() == true;
    recorder.upsert({"error-" + secondsText(at), at,
                     AgentNotice{retry ? AgentNotice::Level::warning : AgentNotice::Level::error,
                                 retry ? TW_L("Retrying — ", "") + text : text}});
  } else if (method == "warning" || method == "configWarning" || method == "deprecationNotice" ||
             method == "guardianWarning") {
    auto text = jsonString(params, "message");
    if (!text) text = jsonString(params, "summary");
    if (!text) text = jsonString(params, "details");
    if (!text || text->empty() || !seenWarnings_.insert(*text).second) return {};
    recorder.upsert({nextNumbered("warn-"), at, AgentNotice{AgentNotice::Level::info, *text}});
  } else if (method == "model/rerouted") {
    auto model = jsonString(params, "toModel");
    if (!model) model = jsonString(params, "model");
    if (model) recorder.updateMeta([&](AgentTranscriptMeta& meta) { meta.model = model; });
  } else if (method == "thread/tokenUsage/updated") {
    const JSONValue* usage = params["tokenUsage"];
    std::optional<std::int64_t> tokens;
    if (usage && (*usage)["last"] && (*(*usage)["last"])["inputTokens"])
      tokens = (*(*usage)["last"])["inputTokens"]->intValue();
    if (!tokens && usage && (*usage)["total"] && (*(*usage)["total"])["totalTokens"])
      tokens = (*(*usage)["total"])["totalTokens"]->intValue();
    if (tokens) recorder.updateMeta([&](AgentTranscriptMeta& meta) { meta.contextTokens = tokens; });
  } else if (method == "serverRequest/resolved") {
    const JSONValue* id = params["requestId"];
    if (!id) return {};
    std::string key = requestKey(*id);
    if (!serverRequests_.erase(key)) return {};
    recorder.updateMeta([&](AgentTranscriptMeta& meta) {
      std::erase_if(meta.requests, [&](const AgentRequest& open) { return open.id == key; });
    });
  } else if (method == "turn/plan/updated") {
    std::vector<AgentTodo> todos = todoList(params["plan"] ? *params["plan"] : JSONValue());
    if (todos.empty()) return {};
    std::string id = "plan-" + jsonString(params, "turnId").value_or(activeTurnID_.value_or("turn"));
    const auto* existing = recorder.item(id);
    AgentToolCall card;
    card.name = "plan";
    card.category = AgentToolCall::Category::todo;
    auto active = std::find_if(todos.begin(), todos.end(),
                               [](const AgentTodo& todo) { return todo.state == AgentTodo::State::inProgress; });
    card.title = active != todos.end() ? active->text : jsonString(params, "explanation").value_or(localized("Plan"));
    card.todos = todos;
    card.status = CodexStatus::completed;
    recorder.upsert({id, existing ? existing->at : at, card});
  }
  return {};
}

void CodexAppServerProtocol::recordItem(const JSONValue& item, bool completed, Instant at) {
  auto id = jsonString(item, "id");
  auto type = jsonString(item, "type");
  if (!id || !type) return;
  const AgentItem* existing = recorder.item(*id);
  Instant time = existing ? existing->at : at;
  const AgentToolCall* existingTool = existing ? std::get_if<AgentToolCall>(&existing->kind) : nullptr;
  auto keepingApproval = [&](AgentToolCall card) {
    if (card.status == CodexStatus::running && existingTool && existingTool->status == CodexStatus::awaitingApproval)
      card.status = CodexStatus::awaitingApproval;
    return card;
  };
  auto status = jsonString(item, "status");

  if (*type == "userMessage") {
    std::string text;
    if (const auto* content = jsonArray(item, "content"))
      for (const auto& part : *content)
        if (jsonString(part, "type") == "text")
          if (auto piece = jsonString(part, "text")) text += (text.empty() ? "" : "\n") + *piece;
    if (auto clientID = jsonString(item, "clientId"); clientID && recorder.item(*clientID)) {
      recorder.markSent(*clientID);
      return;
    }
    if (!text.empty())
      recorder.upsert({*id, time, AgentUserMessage{text, {}, AgentUserMessage::Origin::cli, AgentUserMessage::Delivery::sent}});
  } else if (*type == "agentMessage") {
    std::string text = jsonStringOr(item, "text");
    if (!completed && existing && text.empty())
      if (const auto* streamed = std::get_if<AgentAssistantText>(&existing->kind); streamed && !streamed->text.empty()) return;
    recorder.upsert({*id, time, AgentAssistantText{text, completed}});
  } else if (*type == "reasoning") {
    const auto* parts = jsonArray(item, "summary");
    if (completed && (!parts || parts->empty())) parts = jsonArray(item, "content");
    std::string text;
    if (parts)
      for (const auto& part : *parts) {
        auto piece = part.stringValue();
        if (!piece) piece = jsonString(part, "text");
        if (piece) text += (text.empty() ? "" : "\n\n") + *piece;
      }
    if (!text.empty()) recorder.upsert({*id, time, AgentReasoningText{text}});
  } else if (*type == "commandExecution") {
    AgentToolCall card;
    card.name = "commandExecution";
    card.category = AgentToolCall::Category::command;
    auto command = jsonString(item, "command");
    card.title = command ? unwrapShellCommand(*command) : "command";
    if (auto output = jsonString(item, "aggregatedOutput"))
      card.output = elide(stripTerminalEscapes(*output), 24000);
    else if (existingTool)
      card.output = existingTool->output;
    card.exitCode = item["exitCode"] ? item["exitCode"]->intValue() : std::nullopt;
    card.status = toolStatus(status, completed, card.exitCode);
    recorder.upsert({*id, time, keepingApproval(card)});
  } else if (*type == "fileChange") {
    AgentToolCall card;
    card.name = "fileChange";
    card.category = AgentToolCall::Category::edit;
    std::string paths;
    if (const auto* changes = jsonArray(item, "changes"))
      for (const auto& change : *changes) {
        AgentFileDiff diff{relativePath(jsonStringOr(change, "path", "file"), config_.cwd),
                           elide(jsonStringOr(change, "diff"), 12000)};
        paths += (paths.empty() ? "" : ", ") + diff.path;
        card.diffs.push_back(std::move(diff));
      }
    card.title = paths.empty() ? localized("File change") : paths;
    card.status = toolStatus(status, completed, std::nullopt);
    recorder.upsert({*id, time, keepingApproval(card)});
  } else if (*type == "mcpToolCall") {
    std::string server = jsonStringOr(item, "server", "mcp");
    std::string tool = jsonStringOr(item, "tool", "tool");
    AgentToolCall card;
    card.name = "mcp__" + server + "__" + tool;
    card.category = AgentToolCall::Category::mcp;
    card.title = server + " \u00b7 " + tool;
    if (const auto* arguments = item["arguments"]) card.detail = elidedJSON(*arguments, 4000);
    const JSONValue* error = item["error"];
    if (error && error->objectValue() && jsonString(*error, "message")) {
      card.output = elide(*jsonString(*error, "message"), 24000);
    } else if (const auto* result = item["result"]) {
      std::string text;
      if (const auto* content = jsonArray(*result, "content"))
        for (const auto& part : *content)
          if (auto piece = jsonString(part, "text")) text += (text.empty() ? "" : "\n") + *piece;
      card.output = elide(text, 24000);
    }
    card.status = error && !error->isNull() ? CodexStatus::failed : toolStatus(status, completed, std::nullopt);
    recorder.upsert({*id, time, card});
  } else if (*type == "webSearch" || *type == "plan" || *type == "imageView") {
    AgentToolCall card;
    card.name = *type;
    card.status = completed ? CodexStatus::completed : CodexStatus::running;
    if (*type == "webSearch") {
      card.category = AgentToolCall::Category::web;
      card.title = jsonString(item, "query").value_or(localized("Web search"));
    } else if (*type == "plan") {
      card.category = AgentToolCall::Category::plan;
      card.title = localized("Plan");
      card.detail = jsonString(item, "text");
    } else {
      card.category = AgentToolCall::Category::read;
      card.title = relativePath(jsonStringOr(item, "path", "image"), config_.cwd);
    }
    recorder.upsert({*id, time, card});
  } else if (*type == "contextCompaction" || *type == "enteredReviewMode" || *type == "exitedReviewMode") {
    if (!completed) return;
    const char* text = *type == "contextCompaction" ? "Conversation compacted"
                       : *type == "enteredReviewMode" ? "Review started"
                                                      : "Review finished";
    recorder.upsert({*id, time, AgentNotice{AgentNotice::Level::info, localized(text)}});
  } else {
    AgentToolCall card;
    card.name = *type;
    card.category = AgentToolCall::Category::other;
    card.title = *type;
    JSONValue rest = item;
    if (auto* members = rest.mutableObject()) {
      members->erase("id");
      members->erase("type");
    }
    card.detail = elidedJSON(rest, 4000);
    card.status = toolStatus(status, completed, std::nullopt);
    recorder.upsert({*id, time, card});
  }
}

void CodexAppServerProtocol::recordTurnCompleted(const JSONValue& turn, Instant at) {
  std::string status = jsonStringOr(turn, "status", "completed");
  bool interrupted = status == "interrupted" || interruptRequested_;
  interruptRequested_ = false;
  std::optional<std::string> error;
  if (status == "failed" && !interrupted) {
    const JSONValue* failure = turn["error"];
    error = errorMessage(failure ? jsonString(*failure, "message").value_or(localized("the turn failed"))
                                 : localized("the turn failed"));
  }
  const auto& items = recorder.transcript().items;
  std::vector<std::string> tools, texts;
  for (std::size_t index = items.size() > 40 ? items.size() - 40 : 0; index < items.size(); ++index) {
    if (const auto* tool = std::get_if<AgentToolCall>(&items[index].kind);
        tool && (tool->status == CodexStatus::running || tool->status == CodexStatus::awaitingApproval))
      tools.push_back(items[index].id);
    if (const auto* text = std::get_if<AgentAssistantText>(&items[index].kind); text && !text->final)
      texts.push_back(items[index].id);
  }
  for (const auto& id : tools)
    recorder.updateTool(id, [&](AgentToolCall& tool) { tool.status = interrupted ? CodexStatus::declined : CodexStatus::failed; });
  for (const auto& id : texts) recorder.finishAssistant(id);
  AgentTurnSummary summary;
  summary.durationMs = turn["durationMs"] ? turn["durationMs"]->intValue() : std::nullopt;
  summary.interrupted = interrupted;
  summary.error = error;
  recorder.upsert({"turn-" + jsonString(turn, "id").value_or(secondsText(at)), at, summary});
  activeTurnID_.reset();
  turnInFlight_ = false;
  serverRequests_.clear();
  recorder.updateMeta([](AgentTranscriptMeta& meta) {
    meta.phase = CodexPhase::idle;
    meta.activity.reset();
    meta.turnStartedAt.reset();
    meta.requests.clear();
  });
}

}  // namespace tw
