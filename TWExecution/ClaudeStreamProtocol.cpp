#include "TWExecution/ClaudeStreamProtocol.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "TWCore/Base64.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWExecution/ClaudeToolCards.hpp"
#include "TWExecution/LineFramer.hpp"

namespace tw {

namespace {

using Phase = AgentTranscriptMeta::Phase;
using Status = AgentToolCall::Status;

const std::string& activityText(const char* english) {
  // Looked up once per text for the life of the process.
  static std::map<std::string, std::string> cache;
  static std::mutex cacheMutex;
  std::lock_guard lock(cacheMutex);
  auto [entry, added] = cache.try_emplace(english);
  if (added) entry->second = localized(english);
  return entry->second;
}

std::optional<std::string> stringAt(const JSONValue* value) {
  return value ? value->stringValue() : std::nullopt;
}
std::optional<std::string> memberString(const JSONValue& object, std::string_view key) { return stringAt(object[key]); }
std::string memberStringOr(const JSONValue& object, std::string_view key, std::string fallback = "") {
  return memberString(object, key).value_or(std::move(fallback));
}
bool presentAndNotNull(const JSONValue& object, std::string_view key) {
  const auto* value = object[key];
  return value && !value->isNull();
}

std::vector<AgentQuestion> questionsOf(const JSONValue& input) {
  std::vector<AgentQuestion> questions;
  const auto* list = input["questions"] ? input["questions"]->arrayValue() : nullptr;
  if (!list) return questions;
  for (const auto& entry : *list) {
    auto text = memberString(entry, "question");
    if (!text) continue;
    AgentQuestion question{*text, *text, memberStringOr(entry, "header"), {}, false};
    if (const auto* options = entry["options"] ? entry["options"]->arrayValue() : nullptr)
      for (const auto& option : *options)
        if (auto label = memberString(option, "label"))
          question.options.push_back({*label, memberStringOr(option, "description")});
    if (const auto* multi = entry["multiSelect"]) question.multiSelect = multi->boolValue().value_or(false);
    questions.push_back(std::move(question));
  }
  return questions;
}

std::string joinedLabels(const std::vector<std::string>& labels) {
  std::string joined;
  for (const auto& label : labels) {
    if (!joined.empty()) joined += ", ";
    joined += label;
  }
  return joined;
}

}  // namespace

ClaudeStreamProtocol::ClaudeStreamProtocol(std::optional<std::string> cwd, std::optional<AgentTranscript> seed,
                                           std::optional<std::string> confirmedModel)
    : AgentWireProtocol(std::move(seed)), cwd_(std::move(cwd)), confirmedModel_(std::move(confirmedModel)) {
  seq_ = recorder.highestSequence({"user-", "ctl-tw-"});
}

std::string ClaudeStreamProtocol::timeText(Instant now) {
  double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
  std::string text(buffer, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

AgentToolCall ClaudeStreamProtocol::toolCard(const std::string& name, const JSONValue& input,
                                             const std::optional<std::string>& cwd, AgentToolCall::Status status) {
  return claudeToolCard(name, input, cwd, status);
}

std::string ClaudeStreamProtocol::controlRequest(const std::string& subtype, JSONValue body) {
  std::string id = "tw-" + subtype + "-" + std::to_string(++seq_);
  outstanding_[id] = subtype;
  body.set("subtype", subtype);
  return jsonLine(JSONValue::object({{"type", "control_request"}, {"request_id", id}, {"request", std::move(body)}}));
}

AgentWireProtocol::Lines ClaudeStreamProtocol::startupMessages(Instant) {
  return {controlRequest("initialize", JSONValue::object())};
}

AgentWireProtocol::Lines ClaudeStreamProtocol::handleLine(std::string_view text, Instant now) {
  JSONValue line;
  try {
    line = JSONValue::parse(text);
  } catch (const std::exception&) {
    return {};
  }
  auto type = memberString(line, "type");
  if (!type) return {};
  if (*type == "control_response") handleControlResponse(line, now);
  else if (*type == "control_request") return handleControlRequest(line, now);
  else if (*type == "control_cancel_request") handleCancelRequest(line);
  else if (*type == "system") handleSystem(line, now);
  else if (*type == "stream_event") handleStreamEvent(line, now);
  else if (*type == "assistant") handleAssistant(line, now);
  else if (*type == "user") handleUser(line, now);
  else if (*type == "result") handleResult(line, now);
  else if (*type == "rate_limit_event") handleRateLimit(line, now);
  return {};
}

void ClaudeStreamProtocol::handleControlResponse(const JSONValue& line, Instant now) {
  const JSONValue* response = line["response"];
  if (!response) return;
  auto id = memberString(*response, "request_id");
  if (!id) return;
  auto found = outstanding_.find(*id);
  if (found == outstanding_.end()) return;
  std::string subtype = found->second;
  outstanding_.erase(found);
  bool failed = memberString(*response, "subtype") == "error";

  if (subtype == "set_model") {
    if (auto requested = modelSwitches_.find(*id); requested != modelSwitches_.end()) {
      auto model = requested->second;
      modelSwitches_.erase(requested);
      if (!failed) {
        confirmedModel_ = model;
        return;
      }
      if (modelSwitches_.empty()) refusedModelSwitch_ = RefusedModelSwitch{confirmedModel_};
    }
  }
  if (!failed) {
    if (subtype != "initialize") return;
    const JSONValue* payload = (*response)["response"];
    std::vector<AgentSlashCommand> commands;
    std::vector<AgentModelOption> models;
    std::optional<std::string> mode;
    if (payload) {
      if (const auto* list = (*payload)["commands"] ? (*payload)["commands"]->arrayValue() : nullptr)
        for (const auto& entry : *list)
          if (auto name = memberString(entry, "name"))
            commands.push_back({*name, memberStringOr(entry, "description"), memberStringOr(entry, "argumentHint")});
      if (const auto* list = (*payload)["models"] ? (*payload)["models"]->arrayValue() : nullptr)
        for (const auto& entry : *list)
          if (auto value = memberString(entry, "value"))
            models.push_back({*value, memberStringOr(entry, "displayName", *value), *value == "default"});
      mode = memberString(*payload, "current_permission_mode");
    }
    recorder.updateMeta([&](AgentTranscriptMeta& meta) {
      if (!commands.empty()) meta.commands = commands;
      if (!models.empty()) meta.models = models;
      if (mode) meta.permissionMode = mode;
      if (meta.phase == Phase::connecting) meta.phase = Phase::idle;
    });
    return;
  }
  std::string error = memberString(*response, "error").value_or(TW_L("unknown error", ""));
  if (subtype == "interrupt") {
    interruptRequested_ = false;
    recorder.updateMeta([&](AgentTranscriptMeta& meta) {
      if (meta.activity == activityText("Stopping…")) meta.activity.reset();
    });
    return;
  }
  recorder.upsert({"ctl-" + *id, now,
                   AgentNotice{AgentNotice::Level::warning, TW_L("Claude refused ", "") + subtype + ": " + error}});
}

AgentWireProtocol::Lines ClaudeStreamProtocol::handleControlRequest(const JSONValue& line, Instant now) {
  auto requestID = memberString(line, "request_id");
  if (!requestID) return {};
  JSONValue request = line["request"] ? *line["request"] : JSONValue::object();
  auto subtype = memberString(request, "subtype");
  if (subtype != "can_use_tool") {
    return {jsonLine(JSONValue::object(
        {{"type", "control_response"},
         {"response", JSONValue::object({{"subtype", "error"},
                                         {"request_id", *requestID},
                                         {"error", "Tidewell does not handle " + subtype.value_or("unknown") +
                                                       " requests"}})}}))};
  }
  PendingRequest pending;
  pending.toolName = memberStringOr(request, "tool_name", "tool");
  pending.input = request["input"] ? *request["input"] : JSONValue::object();
  pending.toolUseID = memberString(request, "tool_use_id");
  if (const auto* suggestions = request["permission_suggestions"]) {
    const auto* list = suggestions->arrayValue();
    pending.suggestions = list && !list->empty() ? *suggestions : JSONValue();
  }
  pending.isQuestion = pending.toolName == "AskUserQuestion";
  pending_[*requestID] = pending;

  if (pending.toolUseID) {
    if (!recorder.item(*pending.toolUseID)) {
      toolNames_[*pending.toolUseID] = pending.toolName;
      recorder.upsert({*pending.toolUseID, now, toolCard(pending.toolName, pending.input, cwd_, Status::awaitingApproval)});
    } else {
      recorder.markAwaitingApproval(*pending.toolUseID);
    }
  }

  AgentRequest agentRequest{*requestID, pending.toolUseID, AgentPermissionPrompt{}};
  std::string activity;
  if (pending.isQuestion) {
    agentRequest.kind = questionsOf(pending.input);
    activity = activityText("Waiting for your answer");
  } else {
    auto card = toolCard(pending.toolName, pending.input, cwd_, Status::awaitingApproval);
    AgentPermissionPrompt prompt;
    prompt.toolName = memberString(request, "display_name").value_or(pending.toolName);
    prompt.title = card.title;
    prompt.canAllowAlways = pending.suggestions.has_value();
    std::optional<std::string> detail;
    if (card.category == AgentToolCall::Category::command) {
      prompt.command = commandPreview(pending.input);
      if (auto description = memberString(pending.input, "description"); description && !description->empty())
        detail = description;
    } else if ((card.category == AgentToolCall::Category::edit || card.category == AgentToolCall::Category::write) &&
               !card.diffs.empty()) {
      detail = card.diffs.front().diff;
    } else {
      detail = card.detail;
    }
    if (auto reason = memberString(request, "decision_reason"); reason && !reason->empty())
      detail = detail ? *reason + "\n\n" + *detail : *reason;
    prompt.detail = detail;
    agentRequest.kind = std::move(prompt);
    activity = activityText("Waiting for permission");
  }
  recorder.updateMeta([&](AgentTranscriptMeta& meta) {
    meta.requests.push_back(agentRequest);
    meta.activity = activity;
  });
  return {};
}

void ClaudeStreamProtocol::handleCancelRequest(const JSONValue& line) {
  auto requestID = memberString(line, "request_id");
  if (!requestID || !pending_.erase(*requestID)) return;
  recorder.updateMeta([&](AgentTranscriptMeta& meta) {
    std::erase_if(meta.requests, [&](const AgentRequest& request) { return request.id == *requestID; });
  });
}

std::optional<AgentWireProtocol::Lines> ClaudeStreamProtocol::respond(const std::string& requestID,
                                                                      const AgentDecision& decision, Instant) {
  auto found = pending_.find(requestID);
  if (found == pending_.end()) return std::nullopt;
  using K = AgentDecision::Kind;
  const PendingRequest& request = found->second;
  if ((decision.kind == K::answers && !request.isQuestion) ||
      ((decision.kind == K::allow || decision.kind == K::allowAlways) && request.isQuestion))
    return std::nullopt;
  PendingRequest answered = request;
  pending_.erase(found);
  recorder.updateMeta([&](AgentTranscriptMeta& meta) {
    std::erase_if(meta.requests, [&](const AgentRequest& open) { return open.id == requestID; });
  });

  JSONValue body = JSONValue::object();
  if (decision.kind == K::deny) {
    body.set("behavior", "deny");
    body.set("message", decision.message.value_or("The user declined this action."));
    if (answered.toolUseID) declinedToolUses_.insert(*answered.toolUseID);
  } else {
    body.set("behavior", "allow");
    JSONValue input = answered.input;
    if (decision.kind == K::answers) {
      if (!input.objectValue()) input = JSONValue::object();
      JSONValue answers = JSONValue::object();
      for (const auto& [question, labels] : decision.answers) answers.set(question, joinedLabels(labels));
      input.set("answers", std::move(answers));
    }
    body.set("updatedInput", std::move(input));
    if (decision.kind == K::allowAlways && answered.suggestions) {
      JSONValue suggestions = *answered.suggestions;
      if (auto* list = suggestions.mutableArray())
        for (auto& element : *list)
          if (element.objectValue()) element.set("destination", "session");
      body.set("updatedPermissions", std::move(suggestions));
    }
  }
  if (answered.toolUseID)
    recorder.updateTool(*answered.toolUseID, [&](AgentToolCall& tool) {
      tool.status = decision.kind == K::deny ? Status::declined : Status::running;
    });
  return Lines{jsonLine(JSONValue::object(
      {{"type", "control_response"},
       {"response", JSONValue::object({{"subtype", "success"}, {"request_id", requestID}, {"response", body}})}}))};
}

AgentWireProtocol::Lines ClaudeStreamProtocol::interrupt(Instant) {
  if (recorder.transcript().meta.phase != Phase::working) return {};
  interruptRequested_ = true;
  recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.activity = activityText("Stopping…"); });
  return {controlRequest("interrupt", JSONValue::object())};
}

std::optional<AgentWireProtocol::Lines> ClaudeStreamProtocol::setModel(const std::optional<std::string>& model,
                                                                       Instant) {
  auto line = controlRequest("set_model", JSONValue::object({{"model", model ? JSONValue(*model) : JSONValue()}}));
  modelSwitches_["tw-set_model-" + std::to_string(seq_)] = model;
  return Lines{line};
}

std::optional<RefusedModelSwitch> ClaudeStreamProtocol::takeRefusedModelSwitch() {
  auto refused = refusedModelSwitch_;
  refusedModelSwitch_.reset();
  return refused;
}

std::optional<AgentWireProtocol::Lines> ClaudeStreamProtocol::sendUserMessage(
    const std::string& text, const std::vector<std::string>&, AgentUserMessage::Origin origin,
    const std::vector<AgentImageAttachment>& attachments, Instant now) {
  std::string id = "user-" + std::to_string(++seq_);
  std::vector<std::string> paths;
  for (const auto& attachment : attachments) paths.push_back(attachment.path);
  recorder.upsert({id, now, AgentUserMessage{text, paths, origin, AgentUserMessage::Delivery::sent}});
  recorder.updateMeta([&](AgentTranscriptMeta& meta) {
    if (meta.phase != Phase::ended) meta.phase = Phase::working;
    if (!meta.turnStartedAt) meta.turnStartedAt = now;
  });
  JSONValue content(text);
  if (!attachments.empty()) {
    JSONValue::Array blocks;
    for (const auto& attachment : attachments)
      blocks.push_back(JSONValue::object(
          {{"type", "image"},
           {"source", JSONValue::object({{"type", "base64"},
                                         {"media_type", attachment.mediaType},
                                         {"data", base64Encoded(attachment.data)}})}}));
    if (!trimmingWhitespaceAndNewlines(text).empty())
      blocks.push_back(JSONValue::object({{"type", "text"}, {"text", text}}));
    content = JSONValue(std::move(blocks));
  }
  return Lines{jsonLine(JSONValue::object(
      {{"type", "user"},
       {"message", JSONValue::object({{"role", "user"}, {"content", std::move(content)}})},
       {"parent_tool_use_id", JSONValue()},
       {"session_id", recorder.transcript().meta.sessionID.value_or("")}}))};
}

void ClaudeStreamProtocol::processExited(std::int32_t code, const std::optional<std::string>& stderrTail, Instant now) {
  pending_.clear();
  unfinishedText_.clear();
  openBlocks_.clear();
  recorder.closeOpenItems(code == 0 ? Status::declined : Status::failed);
  recorder.updateMeta([](AgentTranscriptMeta& meta) {
    meta.phase = Phase::ended;
    meta.requests.clear();
    meta.activity.reset();
    meta.turnStartedAt.reset();
  });
  if (code == 0) return;
  std::string text = TW_L("claude exited with code ", "") + std::to_string(code) + ".";
  if (stderrTail && !stderrTail->empty()) text += "\n" + *stderrTail;
  recorder.upsert({"exit-" + timeText(now), now, AgentNotice{AgentNotice::Level::error, text}});
}

void ClaudeStreamProtocol::setWorking() {
  recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.phase = Phase::working; });
}

void ClaudeStreamProtocol::upsertTool(const std::string& id, AgentToolCall card, Instant now) {
  Instant at = now;
  if (const auto* existing = recorder.item(id))
    if (const auto* old = std::get_if<AgentToolCall>(&existing->kind)) {
      at = existing->at;
      if (!card.output) card.output = old->output;
      if (card.diffs.empty()) card.diffs = old->diffs;
    }
  recorder.upsert({id, at, std::move(card)});
}

void ClaudeStreamProtocol::handleSystem(const JSONValue& line, Instant now) {
  auto subtype = memberString(line, "subtype");
  if (!subtype) return;
  if (*subtype == "init") {
    std::vector<AgentSlashCommand> commands;
    if (const auto* list = line["slash_commands"] ? line["slash_commands"]->arrayValue() : nullptr)
      for (const auto& name : *list)
        if (auto text = name.stringValue()) commands.push_back({*text, "", ""});
    recorder.updateMeta([&](AgentTranscriptMeta& meta) {
      if (auto id = memberString(line, "session_id")) meta.sessionID = id;
      if (auto model = memberString(line, "model")) meta.model = model;
      if (auto mode = memberString(line, "permissionMode")) meta.permissionMode = mode;
      if (meta.commands.empty() && !commands.empty()) meta.commands = commands;
      if (meta.phase == Phase::connecting) meta.phase = Phase::idle;
    });
  } else if (*subtype == "status") {
    auto status = memberString(line, "status");
    recorder.updateMeta([&](AgentTranscriptMeta& meta) {
      if (status == "requesting") {
        meta.phase = Phase::working;
        if (!meta.activity) meta.activity = activityText("Working…");
      } else if (status == "compacting") {
        meta.activity = activityText("Compacting the conversation…");
      }
    });
  } else if (*subtype == "thinking_tokens") {
    recorder.updateMeta([](AgentTranscriptMeta& meta) {
      if (!meta.activity || meta.activity == activityText("Working…")) meta.activity = activityText("Thinking…");
    });
  } else if (*subtype == "task_summary") {
    if (auto detail = memberString(line, "detail"); detail && !detail->empty())
      recorder.updateMeta([&](AgentTranscriptMeta& meta) { meta.activity = detail; });
  } else if (*subtype == "compact_boundary") {
    recorder.upsert({"compact-" + memberString(line, "uuid").value_or(timeText(now)), now,
                     AgentNotice{AgentNotice::Level::info, activityText("Conversation compacted")}});
  } else if (subtype->find("retry") != std::string::npos) {
    std::string text = memberString(line, "error").value_or(memberStringOr(line, "message", TW_L("the API call failed", "")));
    recorder.upsert({"retry-" + memberString(line, "uuid").value_or(*subtype), now,
                     AgentNotice{AgentNotice::Level::warning, TW_L("Retrying — ", "") + text}});
  }
}

void ClaudeStreamProtocol::handleStreamEvent(const JSONValue& line, Instant now) {
  if (presentAndNotNull(line, "parent_tool_use_id")) return;
  const JSONValue* event = line["event"];
  if (!event) return;
  auto type = memberString(*event, "type");
  if (!type) return;
  if (*type == "message_start") {
    streamingMessageID_ = (*event)["message"] ? memberString(*(*event)["message"], "id") : std::nullopt;
    openBlocks_.clear();
    setWorking();
  } else if (*type == "message_stop") {
    openBlocks_.clear();
  } else if (*type == "content_block_start") {
    auto index = (*event)["index"] ? (*event)["index"]->intValue() : std::nullopt;
    const JSONValue* block = (*event)["content_block"];
    if (!index || !block || !streamingMessageID_) return;
    auto blockType = memberString(*block, "type");
    std::string id = *streamingMessageID_ + "#" + std::to_string(*index);
    if (blockType == "text") {
      openBlocks_[*index] = id;
      unfinishedText_.push_back(id);
      recorder.upsert({id, now, AgentAssistantText{memberStringOr(*block, "text"), false}});
      recorder.updateMeta([](AgentTranscriptMeta& meta) {
        if (meta.activity == activityText("Thinking…")) meta.activity.reset();
      });
    } else if (blockType == "thinking" || blockType == "redacted_thinking") {
      openBlocks_[*index] = id;
      recorder.updateMeta([](AgentTranscriptMeta& meta) {
        if (!meta.activity || meta.activity == activityText("Working…")) meta.activity = activityText("Thinking…");
      });
    } else if (blockType == "tool_use") {
      auto toolID = memberString(*block, "id");
      auto name = memberString(*block, "name");
      if (!toolID || !name) return;
      openBlocks_[*index] = *toolID;
      if (!recorder.item(*toolID)) {
        toolNames_[*toolID] = *name;
        upsertTool(*toolID, toolCard(*name, JSONValue::object(), cwd_, Status::pending), now);
      }
    }
  } else if (*type == "content_block_delta") {
    auto index = (*event)["index"] ? (*event)["index"]->intValue() : std::nullopt;
    const JSONValue* delta = (*event)["delta"];
    if (!index || !delta) return;
    auto block = openBlocks_.find(*index);
    if (block == openBlocks_.end()) return;
    auto deltaType = memberString(*delta, "type");
    if (deltaType == "text_delta") {
      recorder.appendAssistantText(block->second, memberStringOr(*delta, "text"));
    } else if (deltaType == "thinking_delta") {
      auto thinking = memberString(*delta, "thinking");
      if (!thinking || thinking->empty()) return;
      if (!recorder.appendReasoningText(block->second, *thinking))
        recorder.upsert({block->second, now, AgentReasoningText{*thinking}});
    }
  }
}

void ClaudeStreamProtocol::handleAssistant(const JSONValue& line, Instant now) {
  if (presentAndNotNull(line, "parent_tool_use_id")) {
    recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.activity = activityText("A subagent is working…"); });
    return;
  }
  const JSONValue* message = line["message"];
  std::string messageID = (message ? memberString(*message, "id") : std::nullopt).value_or("msg-" + timeText(now));
  if (auto error = memberString(line, "error"); error && !error->empty())
    recorder.upsert({messageID + "#error", now, AgentNotice{AgentNotice::Level::error, TW_L("Claude API error: ", "") + *error}});
  setWorking();
  const JSONValue::Array* content = message && (*message)["content"] ? (*message)["content"]->arrayValue() : nullptr;
  if (!content) return;
  for (std::size_t position = 0; position < content->size(); ++position) {
    const JSONValue& block = (*content)[position];
    auto type = memberString(block, "type");
    if (type == "text") {
      std::string text = memberStringOr(block, "text");
      auto streamed = std::find_if(unfinishedText_.begin(), unfinishedText_.end(),
                                   [&](const std::string& id) { return id.rfind(messageID + "#", 0) == 0; });
      if (streamed != unfinishedText_.end()) {
        std::string id = *streamed;
        unfinishedText_.erase(streamed);
        const auto* existing = recorder.item(id);
        recorder.upsert({id, existing ? existing->at : now, AgentAssistantText{text, true}});
      } else if (!text.empty()) {
        recorder.upsert({messageID + "#full" + std::to_string(recorder.transcript().items.size()) + "-" +
                             std::to_string(position),
                         now, AgentAssistantText{text, true}});
      }
    } else if (type == "thinking") {
      std::string text = memberStringOr(block, "thinking");
      if (text.empty()) continue;
      std::string target = messageID + "#think" + std::to_string(position);
      for (const auto& [index, id] : openBlocks_) {
        const auto* existing = recorder.item(id);
        if (id.rfind(messageID + "#", 0) == 0 && existing && std::holds_alternative<AgentReasoningText>(existing->kind)) {
          target = id;
          break;
        }
      }
      const auto* existing = recorder.item(target);
      recorder.upsert({target, existing ? existing->at : now, AgentReasoningText{text}});
    } else if (type == "tool_use") {
      auto toolID = memberString(block, "id");
      auto name = memberString(block, "name");
      if (!toolID || !name) continue;
      JSONValue input = block["input"] ? *block["input"] : JSONValue::object();
      Status status = Status::running;
      if (const auto* existing = recorder.item(*toolID))
        if (const auto* tool = std::get_if<AgentToolCall>(&existing->kind);
            tool && tool->status == Status::awaitingApproval)
          status = Status::awaitingApproval;
      toolNames_[*toolID] = *name;
      upsertTool(*toolID, toolCard(*name, input, cwd_, status), now);
    }
  }
}

void ClaudeStreamProtocol::handleUser(const JSONValue& line, Instant now) {
  const JSONValue* message = line["message"];
  const JSONValue* content = message ? (*message)["content"] : nullptr;
  const JSONValue* toolUseResult = line["tool_use_result"];
  if (presentAndNotNull(line, "parent_tool_use_id")) {
    if (const auto* blocks = content ? content->arrayValue() : nullptr)
      for (const auto& block : *blocks)
        if (memberString(block, "type") == "tool_result")
          if (auto id = memberString(block, "tool_use_id"); id && recorder.item(*id))
            applyToolResult(*id, block, toolUseResult, now);
    return;
  }
  std::string uuid = memberString(line, "uuid").value_or(timeText(now));
  if (!content) return;
  if (auto text = content->stringValue()) {
    if (!text->empty()) recorder.upsert({"cli-" + uuid, now, AgentNotice{AgentNotice::Level::info, elide(*text, 2000)}});
    return;
  }
  const auto* blocks = content->arrayValue();
  if (!blocks) return;
  for (std::size_t position = 0; position < blocks->size(); ++position) {
    const JSONValue& block = (*blocks)[position];
    auto type = memberString(block, "type");
    if (type == "tool_result") {
      if (auto id = memberString(block, "tool_use_id")) applyToolResult(*id, block, toolUseResult, now);
    } else if (type == "text") {
      std::string text = memberStringOr(block, "text");
      std::string id = "cli-" + uuid + "-" + std::to_string(position);
      if (text.rfind("[Request interrupted", 0) == 0)
        recorder.upsert({id, now, AgentNotice{AgentNotice::Level::info, TW_L("Interrupted", "")}});
      else if (!text.empty())
        recorder.upsert({id, now, AgentNotice{AgentNotice::Level::info, elide(text, 2000)}});
    }
  }
}

void ClaudeStreamProtocol::applyToolResult(const std::string& toolUseID, const JSONValue& block,
                                           const JSONValue* toolUseResult, Instant now) {
  bool isError = block["is_error"] && block["is_error"]->boolValue().value_or(false);
  std::string result;
  if (const auto* content = block["content"]) {
    if (auto text = content->stringValue()) {
      result = *text;
    } else if (const auto* parts = content->arrayValue()) {
      for (const auto& part : *parts)
        if (memberString(part, "type") == "text")
          if (auto text = memberString(part, "text")) result += (result.empty() ? "" : "\n") + *text;
    }
  }
  if (!recorder.item(toolUseID)) {
    auto name = toolNames_.count(toolUseID) ? toolNames_[toolUseID] : std::string("tool");
    toolNames_[toolUseID] = name;
    upsertTool(toolUseID, toolCard(name, JSONValue::object(), cwd_, Status::running), now);
  }
  bool declined = declinedToolUses_.count(toolUseID) > 0;
  recorder.updateTool(toolUseID, [&](AgentToolCall& tool) {
    tool.status = declined ? Status::declined : isError ? Status::failed : Status::completed;
    using C = AgentToolCall::Category;
    auto shortened = [&](std::size_t limit) {
      std::string text = elide(stripTerminalEscapes(result), limit);
      return text.empty() ? std::nullopt : std::optional<std::string>(text);
    };
    switch (tool.category) {
      case C::command: {
        if (toolUseResult)
          if (auto out = memberString(*toolUseResult, "stdout")) {
            std::string err = memberStringOr(*toolUseResult, "stderr");
            result = *out;
            if (!err.empty()) result += (result.empty() ? "" : "\n") + err;
          }
        tool.output = shortened(24000);
        break;
      }
      case C::read:
        if (declined || isError) {
          tool.output = elide(result, 4000);
        } else if (toolUseResult && (*toolUseResult)["file"]) {
          if (auto lines = (*(*toolUseResult)["file"])["numLines"] ? (*(*toolUseResult)["file"])["numLines"]->intValue()
                                                                    : std::nullopt)
            tool.output = *lines == 1 ? TW_L("1 line", "") : std::to_string(*lines) + TW_L(" lines", "");
        }
        break;
      case C::edit:
      case C::write:
        if (toolUseResult && (*toolUseResult)["structuredPatch"])
          if (auto diff = diffFromStructuredPatch(*(*toolUseResult)["structuredPatch"], tool.title)) tool.diffs = {*diff};
        tool.output = declined || isError ? std::optional<std::string>(elide(result, 4000)) : std::nullopt;
        break;
      case C::todo:
      case C::question:
        tool.output = isError ? std::optional<std::string>(elide(result, 2000)) : std::nullopt;
        break;
      default:
        tool.output = shortened(24000);
        break;
    }
  });
}

void ClaudeStreamProtocol::handleResult(const JSONValue& line, Instant now) {
  std::optional<double> turnCost;
  std::optional<double> total = line["total_cost_usd"] ? line["total_cost_usd"]->doubleValue() : std::nullopt;
  if (total) {
    turnCost = std::max(0.0, *total - lastCost_.value_or(0.0));
    lastCost_ = total;
  }
  bool success = line["is_error"] && line["is_error"]->boolValue() ? !*line["is_error"]->boolValue()
                                                                    : memberString(line, "subtype") == "success";
  bool interrupted = interruptRequested_ ||
                     memberStringOr(line, "terminal_reason").find("abort") != std::string::npos;
  interruptRequested_ = false;
  std::optional<std::string> error;
  if (!success && !interrupted) {
    if (auto text = memberString(line, "result"); text && !text->empty()) {
      error = text;
    } else {
      if (const auto* errors = line["errors"] ? line["errors"]->arrayValue() : nullptr)
        for (const auto& entry : *errors)
          if (auto text = entry.stringValue(); text && text->rfind("[ede_diagnostic]", 0) != 0) {
            error = text;
            break;
          }
      if (!error) error = memberString(line, "subtype");
      if (!error) error = TW_L("the turn failed", "");
    }
  }
  const auto& items = recorder.transcript().items;
  std::vector<std::string> open;
  for (std::size_t index = items.size() > 40 ? items.size() - 40 : 0; index < items.size(); ++index)
    if (const auto* tool = std::get_if<AgentToolCall>(&items[index].kind); tool && AgentToolCall::isOpen(tool->status))
      open.push_back(items[index].id);
  for (const auto& id : open)
    recorder.updateTool(id, [&](AgentToolCall& tool) { tool.status = interrupted ? Status::declined : Status::failed; });
  for (const auto& id : unfinishedText_) recorder.finishAssistant(id);
  unfinishedText_.clear();
  pending_.clear();
  AgentTurnSummary summary;
  if (line["duration_ms"]) summary.durationMs = line["duration_ms"]->intValue();
  if (!interrupted) summary.costUSD = turnCost;
  summary.interrupted = interrupted;
  summary.error = error;
  recorder.upsert({"turn-" + memberString(line, "uuid").value_or(timeText(now)), now, summary});
  recorder.updateMeta([&](AgentTranscriptMeta& meta) {
    meta.phase = Phase::idle;
    meta.activity.reset();
    meta.turnStartedAt.reset();
    meta.requests.clear();
    if (total) meta.costUSD = total;
  });
}

void ClaudeStreamProtocol::handleRateLimit(const JSONValue& line, Instant now) {
  const JSONValue* info = line["rate_limit_info"];
  auto status = info ? memberString(*info, "status") : std::nullopt;
  if (!status || *status == "allowed") return;
  bool rejected = *status == "rejected";
  auto resetsAt = (*info)["resetsAt"] ? (*info)["resetsAt"]->doubleValue() : std::nullopt;
  std::string text;
  if (resetsAt) {
    Instant at{std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(*resetsAt))};
    text = (rejected ? TW_L("Usage limit reached — resets ", "") : TW_L("Approaching the usage limit — resets ", "")) +
           ISODate::plain(at);
  } else {
    text = rejected ? TW_L("Usage limit reached", "") : TW_L("Approaching the usage limit", "");
  }
  auto whole = (*info)["resetsAt"] ? (*info)["resetsAt"]->intValue() : std::nullopt;
  recorder.upsert({"rate-" + *status + "-" + std::to_string(whole.value_or(0)), now,
                   AgentNotice{rejected ? AgentNotice::Level::error : AgentNotice::Level::warning, text}});
}

}  // namespace tw
