#include "Tidewell/Bindings/ReviewTools.hpp"

#include <chrono>

#include "TWCore/Graphemes.hpp"
#include "TWCore/ISODate.hpp"
#include "TWDomain/Handoffs/CSReviewInbox.hpp"
#include "TWDomain/Reviews/CSBatchService.hpp"
#include "TWDomain/Reviews/ReviewInboxFlow.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"

namespace tw::AgentBindings {

namespace {

Instant currentTime() { return std::chrono::system_clock::now(); }

std::string platformWordOf(const ToolArguments& args) { return std::string(toString(*platformArgument(args, true))); }

JSONValue itemsJSON(const std::vector<ReviewInboxItem>& items) {
  JSONValue::Array list;
  for (const auto& item : items) list.push_back(item.jsonValue());
  return JSONValue(std::move(list));
}

JSONValue sortedIds(const std::set<std::string>& ids) {
  JSONValue::Array list;
  for (const auto& id : ids) list.emplace_back(id);
  return JSONValue(std::move(list));
}

template <class Body>
auto mappingReviewErrors(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const AgentError&) {
    throw;
  } catch (const std::exception& error) {
    throw ReviewInboxFlow::toolError(error);
  }
}

std::string trimmedArgument(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

Handler reviewsInboxGetHandler(detail::AppResolver resolver) {
  return [resolver](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);
    const std::int64_t limit = args.intValue("limit", 50);
    const CSReviewInbox inbox(app.root);
    const std::optional<ReviewInbox> loaded = inbox.load();

    JSONValue::Object result{{"appId", appId}};
    if (args.includes("inbox")) {
      result.emplace("inbox", loaded ? JSONValue::object({{"platform", loaded->platform},
                                                          {"reviews", itemsJSON(loaded->reviews)}})
                                     : JSONValue());
    }
    if (args.includes("drafts")) {
      std::vector<ReviewInboxItem> drafts;
      if (loaded)
        for (const auto& review : loaded->reviews)
          if (!review.variations.empty()) drafts.push_back(review);
      result.emplace("drafts", itemsJSON(drafts));
    }
    if (args.includes("history")) {
      JSONValue::Array history;
      for (auto& record : inbox.markers.history(CSMarkerKind::reviewInbox, limit)) history.emplace_back(std::move(record));
      result.emplace("history", JSONValue(std::move(history)));
    }
    if (args.includes("submitted_ids")) {
      result.emplace("submittedIds", JSONValue::object({{"android", sortedIds(inbox.handledReviewIDs("android"))},
                                                        {"ios", sortedIds(inbox.handledReviewIDs("ios"))}}));
    }
    return JSONValue(std::move(result));
  };
}

Handler reviewsInboxFetchHandler(detail::AppResolver resolver, std::shared_ptr<const ReviewReplyPushService> service) {
  return [resolver, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string platform = platformWordOf(args);
    const ResolvedApp app = resolver.resolve(appId);
    const ReviewInboxFetchResponse response =
        mappingReviewErrors([&] { return service->fetchInbox(app.root, platform, currentTime()); });
    return JSONValue::object({{"appId", appId},
                              {"platform", response.platform},
                              {"fetchedAt", ISODate::iso8601Fractional(response.fetchedAt)},
                              {"note", response.note ? JSONValue(*response.note) : JSONValue()},
                              {"reviews", itemsJSON(response.reviews)}});
  };
}

Handler reviewsInboxSubmitHandler(detail::AppResolver resolver, std::shared_ptr<const ReviewReplyPushService> service) {
  return [resolver, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string platform = platformWordOf(args);
    const std::optional<std::vector<JSONValue::Object>> items = args.array("items");
    if (!items) throw AgentError::badInput("[{reviewId, replyText}]", "items");
    const ResolvedApp app = resolver.resolve(appId);
    const auto entries = ReviewInboxFlow::parseSubmitItems(*items, platform);
    if (entries.empty()) throw AgentError::badInput("nothing to submit — every reply is empty", "items");
    if (!detail::flag(args, "confirm")) {
      JSONValue::Array preview;
      for (const auto& [reviewId, text] : entries)
        preview.push_back(JSONValue::object(
            {{"reviewId", reviewId}, {"chars", static_cast<long long>(graphemeCount(text))}}));
      throw AgentError::confirmRequired("reviews_inbox_submit",
                                        JSONValue::object({{"platform", platform},
                                                           {"count", static_cast<long long>(entries.size())},
                                                           {"items", JSONValue(std::move(preview))}}));
    }
    const SubmitReviewInboxResponse response =
        mappingReviewErrors([&] { return service->submitInbox(app.root, app.summary.id, platform, entries, currentTime()); });
    JSONValue::Array results;
    for (const auto& result : response.results) results.push_back(result.jsonValue());
    return JSONValue::object({{"platform", response.platform},
                              {"submitted", static_cast<long long>(response.submitted)},
                              {"failed", static_cast<long long>(response.failed)},
                              {"results", JSONValue(std::move(results))}});
  };
}

Handler reviewsReplyPushHandler(detail::AppResolver resolver, std::shared_ptr<const ReviewReplyPushService> service) {
  return [resolver, service](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string platform = platformWordOf(args);
    const std::string reviewId = args.requireString("reviewId");
    const ResolvedApp app = resolver.resolve(appId);
    std::optional<std::string> replyText;
    if (const auto given = args.value("replyText"); given && given->stringPointer()) {
      replyText = trimmedArgument(*given->stringPointer());
      if (replyText->empty()) throw AgentError::badInput("replyText is blank — omit it to post the generated reply", "replyText");
    }
    if (!detail::flag(args, "confirm")) {
      JSONValue::Object preview{{"platform", platform},
                                {"reviewId", reviewId},
                                {"source", replyText ? "replyText" : "the latest generated reply (latest.md)"},
                                {"chars", replyText ? JSONValue(static_cast<long long>(graphemeCount(*replyText)))
                                                    : JSONValue()}};
      if (!replyText) {
        const CSMarkerStore markers{app.root};
        const std::optional<CSMarker> marker = markers.read(CSMarkerKind::reviewReply);
        const std::string text = marker ? trimmedArgument(marker->markdown) : std::string();
        preview["text"] = marker ? JSONValue(text) : JSONValue();
        preview["chars"] = marker ? JSONValue(static_cast<long long>(ReviewReplyPushService::scalarCount(text))) : JSONValue();
        preview["writtenAt"] = marker && marker->writtenAt ? JSONValue(*marker->writtenAt) : JSONValue();
        JSONValue drafted;
        if (const auto input = markers.readInputJSON(CSMarkerKind::reviewReply))
          if (const auto found = input->find("reviewId"); found != input->end()) drafted = found->second;
        preview["draftedForReviewId"] = drafted;
      }
      throw AgentError::confirmRequired("reviews_reply_push", JSONValue(std::move(preview)));
    }
    if (replyText) {
      JSONValue::Object item{{"reviewId", reviewId}, {"replyText", *replyText}};
      const auto entries = ReviewInboxFlow::parseSubmitItems({item}, platform);
      const SubmitReviewInboxResponse response = mappingReviewErrors(
          [&] { return service->submitInbox(app.root, app.summary.id, platform, entries, currentTime()); });
      if (response.results.empty()) throw AgentError::internalError("no result for " + reviewId, detail::correlationId());
      const BatchReplyResult& result = response.results.front();
      if (!result.ok)
        throw AgentError::upstreamFailed(platform == "ios" ? "asc" : "play", std::nullopt,
                                         result.error.value_or("push failed"));
      return JSONValue::object({{"platform", platform},
                                {"reviewId", reviewId},
                                {"bodyChars", result.bodyChars ? JSONValue(static_cast<long long>(*result.bodyChars)) : JSONValue()},
                                {"pushed", true}});
    }
    const ReviewReplyResult result =
        mappingReviewErrors([&] { return service->pushReply(app.root, platform, reviewId, currentTime()); });
    return JSONValue::object({{"platform", result.platform},
                              {"reviewId", result.reviewId},
                              {"bodyChars", static_cast<long long>(result.bodyChars)},
                              {"apiResponseId", result.apiResponseId ? JSONValue(*result.apiResponseId) : JSONValue()},
                              {"pushedAt", ISODate::iso8601Fractional(result.pushedAt)},
                              {"pushed", true}});
  };
}

// Each app is fetched on its own: an unknown id or a failed store call becomes that app's
// result, and at most four apps are fetched at once.
Handler reviewsBatchFetchHandler(std::shared_ptr<const CSBatchService> batch) {
  return [batch](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string platform = platformWordOf(args);
    const std::optional<std::vector<std::string>> appIds = args.stringArray("appIds");
    if (!appIds || !CSBatchService::isValidBatchSize(*appIds)) throw AgentError::badInput("1–200 app ids", "appIds");
    JSONValue::Array results;
    for (const BatchFetchResult& result : batch->fetchBatch(*appIds, platform))
      results.push_back(JSONValue::object({{"appId", result.appId},
                                           {"ok", result.ok},
                                           {"pendingCount", static_cast<long long>(result.pendingCount)},
                                           {"error", result.error ? JSONValue(*result.error) : JSONValue()}}));
    return JSONValue::object({{"platform", platform}, {"results", JSONValue(std::move(results))}});
  };
}

}  // namespace tw::AgentBindings
