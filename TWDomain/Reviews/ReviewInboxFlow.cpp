#include "TWDomain/Reviews/ReviewInboxFlow.hpp"

#include "TWCore/Regex.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw::ReviewInboxFlow {

namespace {

std::string trimmedSubmitText(std::string_view text) {
  static const Regex edges(R"(^[\s\x{00A0}\x{3000}]+|[\s\x{00A0}\x{3000}]+$)");
  try {
    return edges.replacingAll(text, "");
  } catch (const RegexError&) {
    return std::string(text);
  }
}

std::string overCapMessage(std::int64_t chars, std::int64_t cap, const std::string& platform) {
  return std::to_string(chars) + "/" + std::to_string(cap) + " chars — over the " + platform + " cap";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parseSubmitItems(const std::vector<JSONValue::Object>& items,
                                                                  const std::string& platform) {
  const std::int64_t cap = ReviewReplyPushService::charCap(platform).value_or(0);
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<AgentError::Finding> findings;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    const std::string index = "items[" + std::to_string(i) + "]";
    const auto id = item.find("reviewId");
    if (id == item.end() || !id->second.stringPointer() || id->second.stringPointer()->empty()) {
      findings.push_back({index + ".reviewId", "required", "blocker"});
      continue;
    }
    const auto reply = item.find("replyText");
    const std::string text =
        reply != item.end() && reply->second.stringPointer() ? trimmedSubmitText(*reply->second.stringPointer()) : "";
    if (text.empty()) continue;
    const std::int64_t chars = ReviewReplyPushService::scalarCount(text);
    if (cap >= 1 && chars > cap) {
      findings.push_back({index + ".replyText", overCapMessage(chars, cap, platform), "blocker"});
      continue;
    }
    entries.emplace_back(*id->second.stringPointer(), text);
  }
  if (!findings.empty()) throw AgentError::validationFailed(findings);
  return entries;
}

AgentError toolError(const std::exception& error) {
  if (const auto* agent = dynamic_cast<const AgentError*>(&error)) return *agent;
  if (const auto* push = dynamic_cast<const ReviewPushError*>(&error)) {
    switch (push->kind) {
      case ReviewPushError::Kind::gate:
        return AgentError::preconditionFailed(push->description, "gate");
      case ReviewPushError::Kind::upstream:
        return AgentError::upstreamFailed(push->reason.starts_with("play") ? "play" : "asc", std::nullopt,
                                          push->reason + ": " + push->message);
      case ReviewPushError::Kind::draftForOtherReview:
        return AgentError::conflict(push->description, "draft_for_other_review",
                                    {{"stagedReviewId", push->staged}, {"reviewId", push->requested}});
      case ReviewPushError::Kind::noDraft:
        return AgentError::preconditionFailed(
            "no generated reply yet — run handoff_start(cs_review_reply) and wait for latest.done", "no_draft");
      case ReviewPushError::Kind::charCapExceeded:
        return AgentError::validationFailed(
            {{"replyText", overCapMessage(push->chars, push->cap, push->platform), "blocker"}});
      case ReviewPushError::Kind::badReviewId:
        return AgentError::badInput(push->description, "reviewId");
      case ReviewPushError::Kind::alreadyAnswered:
        return AgentError::conflict(push->description, "already_answered", {{"reviewId", push->requested}});
    }
  }
  return AgentError::internalError(error.what(), newUUIDUppercase());
}

}  // namespace tw::ReviewInboxFlow
