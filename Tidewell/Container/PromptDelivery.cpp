#include "Tidewell/Container/PromptDelivery.hpp"

#include <algorithm>
#include <set>

#include "TWCore/TWError.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

std::set<std::string> sessionIds(const PromptDelivery::Sessions& sessions) {
  std::set<std::string> ids;
  for (const auto& status : sessions.statuses()) ids.insert(status.appID);
  return ids;
}

std::string noLiveSession(const std::string& word, const std::string& appID) {
  return "the prompt could not be pasted — no live " + word + " session for " + appID;
}

std::string trimmed(const std::string& text) { return trimmingWhitespaceAndNewlines(text); }

}  // namespace

PromptDelivery::PromptDelivery(Sessions claude, Sessions codex, Panels panels)
    : claude_(std::move(claude)), codex_(std::move(codex)), panels_(std::move(panels)) {}

pending::AgentKind PromptDelivery::preferredAgent(const std::optional<TWConfig>& config) {
  return config && config->effectiveCodingAgent() == "codex" ? pending::AgentKind::codex : pending::AgentKind::claude;
}

std::string PromptDelivery::agentWord(pending::AgentKind kind) {
  return kind == pending::AgentKind::codex ? "codex" : "claude";
}

std::string PromptDelivery::panelKey(pending::AgentKind kind, const std::string& appID) {
  return agentWord(kind) + ":" + appID;
}

std::string PromptDelivery::mergeDraft(const std::string& current, const std::string& text) {
  if (current.empty() || current == text) return text;
  return current + "\n\n" + text;
}

const PromptDelivery::Sessions& PromptDelivery::sessionsOf(pending::AgentKind kind) const {
  return kind == pending::AgentKind::codex ? codex_ : claude_;
}

PromptDelivery::InjectResult PromptDelivery::inject(const Inject& request) const {
  const Sessions& sessions = sessionsOf(request.kind);
  const std::string word = agentWord(request.kind);
  const std::set<std::string> before = sessionIds(sessions);

  pending::AgentSessionStatus status;
  try {
    status = sessions.ensureSession(request.appID, request.cwd, request.model);
  } catch (const AgentSessionError& error) {
    if (error.which() == AgentSessionError::Case::binaryNotFound) throw AgentError::toolMissing(word, error.what());
    throw AgentError::upstreamFailed(word + " session", std::nullopt, error.what());
  }
  auto failNoSession = [&] {
    throw AgentError::upstreamFailed(word + " session", std::nullopt, noLiveSession(word, request.appID));
  };

  if (status.engine == pending::AgentEngine::terminal) {
    const std::int64_t count = request.submit ? sessions.inject(request.appID, request.text, request.settle)
                                              : sessions.write(request.appID, request.text);
    if (count <= 0) failNoSession();
  } else if (request.submit) {
    const std::string text = trimmed(request.text);
    if (text.empty() && request.imagePaths.empty()) {
      throw AgentError::badInput(
          "nothing to send — the text is empty once trimmed (a bare Enter only means something to a terminal session)",
          "text");
    }
    if (!sessions.sendUserMessage(request.appID, text, request.imagePaths)) failNoSession();
  } else {
    const std::string key = panelKey(request.kind, request.appID);
    if (auto current = panels_.draft(key)) {
      panels_.setDraft(key, mergeDraft(*current, request.text));
      if (request.openPanel) panels_.openSession(request);
    } else if (request.openPanel) {
      panels_.openSession(request);
      panels_.setDraft(key, mergeDraft(panels_.draft(key).value_or(""), request.text));
    } else {
      panels_.setSavedDraft(key, mergeDraft(panels_.savedDraft(key), request.text));
    }
  }

  const std::set<std::string> after = sessionIds(sessions);
  if (request.openPanel) panels_.openSession(request);
  InjectResult result;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(result.evicted));
  return result;
}

void PromptDelivery::injectBatchPrompt(const std::string& appID, const std::filesystem::path& folder,
                                       const std::string& prompt, const std::optional<TWConfig>& config) const {
  const pending::AgentKind kind = preferredAgent(config);
  const Sessions& sessions = sessionsOf(kind);
  sessions.ensureSession(appID, folder, std::nullopt);
  if (sessions.inject(appID, prompt, 1.5) < 1) throw TWError::ioFailed(noLiveSession(agentWord(kind), appID));
}

}  // namespace tw
