#include "TWDomain/Handoffs/HandoffInputs.hpp"

#include <algorithm>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Handoffs/CSMarkerStore.hpp"
#include "TWDomain/Handoffs/CSReviewInbox.hpp"
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "TWDomain/Handoffs/PromptBuilder.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

using StagingRequest = HandoffInputs::Request;

std::optional<std::string> stagedText(const HandoffInputs::Params& params, std::string_view key) {
  const auto found = params.find(key);
  if (found == params.end() || !found->second.stringPointer()) return std::nullopt;
  return *found->second.stringPointer();
}

std::string trimmingSpacesAndTabs(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string platformOfApp(const HandoffInputs::Params& params, const AppSummary& app) {
  if (const auto platform = stagedText(params, "platform")) return *platform;
  const bool android = std::find(app.platforms.begin(), app.platforms.end(), Platform::android) != app.platforms.end();
  return android ? "android" : "ios";
}

JSONValue orNull(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

JSONValue stageReviewReply(const HandoffInputs&, const StagingRequest& request) {
  if (!request.app) return JSONValue();
  const auto text = stagedText(request.params, "text");
  if (!text || text->empty()) throw AgentError::badInput("the review text is required", "params.text");
  const std::string platform = platformOfApp(request.params, *request.app);
  JSONValue::Object meta{{"appId", JSONValue(request.app->id)},
                         {"pkg", JSONValue(request.app->androidApplicationId.value_or(""))},
                         {"platform", JSONValue(platform)},
                         {"charCap", JSONValue(HandoffInputs::replyCharCap(platform))}};
  if (const auto rating = request.params.find("rating"); rating != request.params.end())
    if (const auto value = rating->second.intValue()) meta["rating"] = JSONValue(*value);
  for (const char* key : {"reviewerName", "reviewId"}) {
    const std::string value = trimmingSpacesAndTabs(stagedText(request.params, key).value_or(""));
    if (!value.empty()) meta[key] = JSONValue(value);
  }
  const CSMarkerStore store{request.root};
  store.clear(CSMarkerKind::reviewReply);
  store.stageInput(CSMarkerKind::reviewReply, *text, meta);
  return JSONValue::Object{{"kind", JSONValue("review-reply")}, {"meta", JSONValue(std::move(meta))}};
}

JSONValue stageFeatureReply(const HandoffInputs&, const StagingRequest& request) {
  if (!request.app) return JSONValue();
  auto text = stagedText(request.params, "text");
  if (!text || text->empty()) throw AgentError::badInput("the request text is required", "params.text");
  const std::string sender = trimmingSpacesAndTabs(stagedText(request.params, "senderName").value_or(""));
  if (!sender.empty()) text = "From: " + sender + "\n\n" + *text;
  const JSONValue::Object meta{{"appId", JSONValue(request.app->id)},
                               {"pkg", JSONValue(request.app->androidApplicationId.value_or(""))}};
  const CSMarkerStore store{request.root};
  store.clear(CSMarkerKind::featureReply);
  store.stageInput(CSMarkerKind::featureReply, *text, meta);
  return JSONValue::Object{{"kind", JSONValue("feature-reply")}, {"meta", JSONValue(meta)}};
}

JSONValue stageReviewInbox(const HandoffInputs&, const StagingRequest& request) {
  const auto platform = stagedText(request.params, "platform");
  if (!platform) throw AgentError::badInput("platform is required", "params.platform");
  if (*platform != "android" && *platform != "ios") throw AgentError::badInput("android or ios", "params.platform");
  const CSReviewInbox inbox(request.root);
  std::vector<ReviewInboxItem> reviews;
  if (const auto given = request.params.find("reviews"); given != request.params.end() && given->second.arrayValue()) {
    const JSONValue::Array& items = *given->second.arrayValue();
    for (std::size_t index = 0; index < items.size(); ++index) {
      auto item = ReviewInboxItem::fromInboxJSON(items[index]);
      if (!item)
        throw AgentError::badInput(
            "not a review item: an object with a non-empty reviewId, a body, an optional rating from 1 to 5 and "
            "string variations is expected",
            "params.reviews[" + std::to_string(index) + "]");
      reviews.push_back(std::move(*item));
    }
  } else {
    const auto staged = inbox.load();
    if (!staged || staged->platform != *platform)
      throw AgentError::preconditionFailed("no reviews staged for " + *platform +
                                               " \u2014 run reviews_inbox_fetch first or pass params.reviews",
                                           "inbox_empty");
    reviews = staged->reviews;
  }
  if (reviews.empty()) throw AgentError::preconditionFailed("the review inbox is empty", "inbox_empty");
  inbox.clearDoneMarker();
  inbox.stage(*platform, reviews);
  return JSONValue::Object{{"kind", JSONValue("review-inbox")},
                           {"platform", JSONValue(*platform)},
                           {"reviews", JSONValue(static_cast<std::int64_t>(reviews.size()))}};
}

JSONValue stageCrashFix(const HandoffInputs& inputs, const StagingRequest& request) {
  if (!request.app) return JSONValue();
  const auto crash = request.params.find("crash");
  if (crash == request.params.end() || !crash->second.objectValue())
    throw AgentError::badInput("the crash object is required", "params.crash");
  const std::string versionName = ProjectReader::pubspecVersion(request.root).versionName;
  const auto bundleId = ProjectReader::pbxprojBundleId(request.root);
  auto firebaseProject = stagedText(request.params, "firebaseProjectId");
  if (!firebaseProject) firebaseProject = ProjectReader::firebaseProjectId(request.root);
  auto version = stagedText(request.params, "currentVersion");
  if (!version && !versionName.empty()) version = versionName;
  const auto stagedAt = std::chrono::time_point_cast<std::chrono::seconds>(inputs.deps().now());

  const JSONValue::Object detail{{"schemaVersion", JSONValue(1)},
                                 {"stagedAt", JSONValue(ISODate::plain(stagedAt))},
                                 {"source", JSONValue("tovrik-crash-detail")},
                                 {"appId", JSONValue(request.app->id)},
                                 {"pkg", JSONValue(request.app->androidApplicationId.value_or(""))},
                                 {"iosBundleId", orNull(bundleId)},
                                 {"firebaseProjectId", orNull(firebaseProject)},
                                 {"currentVersion", orNull(version)},
                                 {"crash", crash->second}};
  const CSMarkerStore store{request.root};
  store.clear(CSMarkerKind::crashFix);
  store.stageInputJSON(CSMarkerKind::crashFix, JSONValue(detail));
  return JSONValue::Object{{"kind", JSONValue("crash-fix")}};
}

JSONValue stageCompetitorInput(const HandoffInputs& inputs, const StagingRequest& request) {
  if (!request.app) return JSONValue();
  std::int64_t days = HandoffInputs::defaultCompetitorDays;
  if (const auto given = request.params.find("days"); given != request.params.end())
    if (const auto value = given->second.intValue()) days = *value;
  if (!inputs.deps().stageCompetitors)
    throw AgentError::notConfigured("competitor analysis is not available", "competitors");
  inputs.deps().stageCompetitors(request.app->id, request.root, days);
  return JSONValue::Object{{"kind", JSONValue("competitor")}};
}

JSONValue stageMetadataGeneration(const HandoffInputs&, const StagingRequest& request) {
  const auto platform = stagedText(request.params, "platform");
  auto locale = stagedText(request.params, "locale");
  if (!platform || !locale) throw AgentError::badInput("metadata_writeback needs platform and locale", "platform");
  const std::string scope = stagedText(request.params, "scope").value_or("all");
  if (*platform == "ios") locale = LocaleMap::ascLocale(*locale);
  MetadataGenMarkerStore::prepare(request.root, *platform, *locale, scope);
  return JSONValue::Object{{"kind", JSONValue("metadata-gen")},
                           {"platform", JSONValue(*platform)},
                           {"locale", JSONValue(*locale)},
                           {"scope", JSONValue(scope)}};
}

JSONValue stagePrivacyPolicy(const HandoffInputs& inputs, const StagingRequest& request) {
  if (inputs.deps().clearPrivacy) inputs.deps().clearPrivacy(request.root);
  return JSONValue::Object{{"kind", JSONValue("privacy")}, {"cleared", JSONValue(true)}};
}

}  // namespace

const std::map<std::string, HandoffInputs::Stager, std::less<>>& HandoffInputs::featureStagers() {
  static const std::map<std::string, Stager, std::less<>> stagers{
      {"cs_review_reply", &stageReviewReply},
      {"cs_feature_request_reply", &stageFeatureReply},
      {"cs_review_inbox", &stageReviewInbox},
      {"cs_crash_fix", &stageCrashFix},
      {"competitor_analysis", &stageCompetitorInput},
      {"metadata_writeback", &stageMetadataGeneration},
      {"privacy_policy_auto", &stagePrivacyPolicy},
  };
  return stagers;
}

JSONValue HandoffInputs::stage(const std::string& feature, const std::optional<AppSummary>& app, const fs::path& root,
                               const Params& params) const {
  const auto stager = featureStagers().find(feature);
  if (stager == featureStagers().end()) return JSONValue();
  return stager->second(*this, StagingRequest{feature, app, root, params});
}

}  // namespace tw
