#include "TWExecution/TranscriptRecorder.hpp"

#include <algorithm>

namespace tw {

namespace {
constexpr std::int64_t sequenceCeiling = 461168601842738790LL;
}

TranscriptRecorder::TranscriptRecorder(std::optional<AgentTranscript> restoring) {
  if (!restoring) return;
  transcript_ = std::move(*restoring);
  for (auto& item : transcript_.items) closeItem(item, AgentToolCall::Status::failed);
}

std::ptrdiff_t TranscriptRecorder::indexOf(const std::string& id) const {
  for (auto index = static_cast<std::ptrdiff_t>(transcript_.items.size()) - 1; index >= 0; --index)
    if (transcript_.items[static_cast<std::size_t>(index)].id == id) return index;
  return -1;
}

const AgentItem* TranscriptRecorder::item(const std::string& id) const {
  auto index = indexOf(id);
  return index < 0 ? nullptr : &transcript_.items[static_cast<std::size_t>(index)];
}

void TranscriptRecorder::mark(const std::string& id) {
  if (dirty_.insert(id).second) dirtyOrder_.push_back(id);
}

void TranscriptRecorder::upsert(AgentItem item) {
  auto& items = transcript_.items;
  auto index = indexOf(item.id);
  if (index >= 0) {
    auto& stored = items[static_cast<std::size_t>(index)];
    if (stored == item) return;
    std::string id = item.id;
    stored = std::move(item);
    mark(id);
    return;
  }
  std::string id = item.id;
  if (items.size() >= maxItems) {
    items.erase(items.begin(), items.begin() + trimCount);
    resync_ = true;
  }
  items.push_back(std::move(item));
  mark(id);
}

bool TranscriptRecorder::change(const std::string& id, const std::function<void(AgentItem::Kind&)>& apply) {
  auto index = indexOf(id);
  if (index < 0) return false;
  auto& stored = transcript_.items[static_cast<std::size_t>(index)];
  AgentItem::Kind changed = stored.kind;
  apply(changed);
  if (changed == stored.kind) return true;
  stored.kind = std::move(changed);
  mark(id);
  return true;
}

bool TranscriptRecorder::finishAssistant(const std::string& id) {
  return change(id, [](AgentItem::Kind& kind) {
    if (auto* assistant = std::get_if<AgentAssistantText>(&kind)) assistant->final = true;
  });
}

bool TranscriptRecorder::finishAssistant(const std::string& id, const std::string& text) {
  return change(id, [&](AgentItem::Kind& kind) { kind = AgentAssistantText{text, true}; });
}

// Appends grow one row many times per reply: they change the row in place instead of comparing
// copies; an empty append changes nothing.
bool TranscriptRecorder::appendAssistantText(const std::string& id, const std::string& text) {
  auto index = indexOf(id);
  if (index < 0) return false;
  auto& item = transcript_.items[static_cast<std::size_t>(index)];
  if (auto* assistant = std::get_if<AgentAssistantText>(&item.kind); assistant && !assistant->final && !text.empty()) {
    assistant->text += text;
    mark(id);
  }
  return true;
}

bool TranscriptRecorder::appendReasoningText(const std::string& id, const std::string& text) {
  auto index = indexOf(id);
  if (index < 0) return false;
  auto& item = transcript_.items[static_cast<std::size_t>(index)];
  if (auto* reasoning = std::get_if<AgentReasoningText>(&item.kind); reasoning && !text.empty()) {
    reasoning->text += text;
    mark(id);
  }
  return true;
}

bool TranscriptRecorder::markAwaitingApproval(const std::string& id) {
  return updateTool(id, [](AgentToolCall& tool) { tool.status = AgentToolCall::Status::awaitingApproval; });
}

bool TranscriptRecorder::markSent(const std::string& id) {
  return change(id, [](AgentItem::Kind& kind) {
    if (auto* user = std::get_if<AgentUserMessage>(&kind)) user->delivery = AgentUserMessage::Delivery::sent;
  });
}

bool TranscriptRecorder::updateTool(const std::string& id, const std::function<void(AgentToolCall&)>& apply) {
  return change(id, [&](AgentItem::Kind& kind) {
    if (auto* tool = std::get_if<AgentToolCall>(&kind)) apply(*tool);
  });
}

void TranscriptRecorder::updateMeta(const std::function<void(AgentTranscriptMeta&)>& apply) {
  AgentTranscriptMeta changed = transcript_.meta;
  apply(changed);
  if (changed == transcript_.meta) return;
  transcript_.meta = std::move(changed);
  metaDirty_ = true;
}

bool TranscriptRecorder::closeItem(AgentItem& item, AgentToolCall::Status status) {
  if (auto* assistant = std::get_if<AgentAssistantText>(&item.kind); assistant && !assistant->final) {
    assistant->final = true;
    return true;
  }
  if (auto* tool = std::get_if<AgentToolCall>(&item.kind); tool && AgentToolCall::isOpen(tool->status)) {
    tool->status = status;
    return true;
  }
  return false;
}

void TranscriptRecorder::closeOpenItems(AgentToolCall::Status status) {
  for (auto& item : transcript_.items)
    if (closeItem(item, status)) mark(item.id);
}

std::int64_t TranscriptRecorder::highestSequence(const std::vector<std::string>& prefixes) const {
  std::int64_t highest = 0;
  for (const auto& item : transcript_.items) {
    auto prefix = std::find_if(prefixes.begin(), prefixes.end(),
                               [&](const std::string& p) { return item.id.compare(0, p.size(), p) == 0; });
    if (prefix == prefixes.end()) continue;
    std::int64_t run = -1;
    auto finishRun = [&] {
      if (run >= 0) highest = std::max(highest, run);
      run = -1;
    };
    for (std::size_t index = prefix->size(); index < item.id.size(); ++index) {
      char c = item.id[index];
      if (c < '0' || c > '9') {
        finishRun();
        continue;
      }
      std::int64_t digit = c - '0';
      if (run < 0) run = 0;
      run = run > (sequenceCeiling - digit) / 10 ? sequenceCeiling : run * 10 + digit;
    }
    finishRun();
  }
  return highest;
}

TranscriptChanges TranscriptRecorder::takeChanges() {
  TranscriptChanges changes;
  if (resync_) {
    changes.snapshot = transcript_;
  } else {
    for (const auto& id : dirtyOrder_)
      if (const auto* found = item(id)) changes.items.push_back(*found);
    if (metaDirty_) changes.meta = transcript_.meta;
  }
  dirtyOrder_.clear();
  dirty_.clear();
  metaDirty_ = false;
  resync_ = false;
  return changes;
}

}  // namespace tw
