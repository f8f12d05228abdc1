#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

std::vector<ToolDescriptor> privacyReviewCompetitorTools() {
  using C = CommandCatalog;
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "privacy_generate", "Generate privacy policy (no AI)",
      "Deterministic privacy policy from the detected SDKs/permissions; AI mode is "
      "handoff_start(privacy_policy_auto).",
      {C::appIdParam(), C::localeOrAllParam(), param::text("developerName", "Developer name."),
       param::text("contactEmail", "Contact email."), param::text("effectiveDate", "Effective date (YYYY-MM-DD)."),
       param::text("introParagraph", "Custom intro paragraph.")},
      "W", ToolProfile::full, {.mutation = "privacy"}));

  tools.push_back(C::makeDescriptor(
      "privacy_publish", "Publish privacy policy",
      "Publish markdown to the GitHub Pages repo and write privacy_url. dryRun (default) previews; confirm: true "
      "with dryRun: false publishes.",
      {C::appIdParam(), param::text("markdown", "Markdown to publish."),
       param::flag("fromGenerated", "Use the last generated markdown.", false), C::dryRunParam(),
       C::variantConfirmParam()},
      "D O", ToolProfile::full, {.mutation = "privacy"}));

  tools.push_back(C::makeDescriptor(
      "reviews_inbox_fetch", "Fetch unanswered reviews",
      "Fetch unanswered reviews from the store into the per-app inbox. Drafted variations for reviews that are "
      "still unanswered are kept; a fetch for the other platform replaces the inbox (one shared file).",
      {C::appIdParam(), C::platformParam()}, "W O", ToolProfile::full, {.mutation = "reviews"}));

  tools.push_back(C::makeDescriptor(
      "reviews_inbox_get", "Read the review inbox",
      "Inbox reviews, drafted reply variations, submit history and submitted ids.",
      {C::appIdParam(),
       C::includeParam({"inbox", "drafts", "history", "submitted_ids"}, "Sections to include; omit for all."),
       param::integer("limit", "Max history entries.", false, 1.0, 500.0)},
      "R", ToolProfile::core));

  tools.push_back(C::makeDescriptor(
      "reviews_inbox_submit", "Submit review replies",
      "Submit approved replies (empty replies dropped; 350-char Play / 5970-char App Store caps → per-item "
      "validation_failed).",
      {C::appIdParam(), C::platformParam(),
       C::exampleParam("items", "[{reviewId, replyText}] to submit.", true,
                       JSONValue::array({JSONValue::object(
                           {{"reviewId", JSONValue("gp:abc")}, {"replyText", JSONValue("Thanks!")}})}),
                       SchemaType::arrayOf(SchemaType::ArrayItem::object)),
       C::confirmParam()},
      "D O", ToolProfile::full, {.mutation = "reviews"}));

  tools.push_back(C::makeDescriptor(
      "reviews_reply_push", "Push one review reply",
      "Push a reply to one review (default text: the latest generated reply; a draft staged with params.reviewId is "
      "refused for any other review → conflict.draft_for_other_review). The confirm preview shows the text that "
      "would go live.",
      {C::appIdParam(), C::platformParam(), param::text("reviewId", "Store review id.", true),
       param::text("replyText", "Reply text (default: latest.md)."), C::confirmParam()},
      "D O", ToolProfile::full,
      {.positionals = std::vector<std::string>{"appId", "reviewId"}, .mutation = "reviews"}));

  tools.push_back(C::makeDescriptor(
      "reviews_batch_fetch", "Batch-fetch review inboxes",
      "Fetch each app's unanswered reviews into its review inbox (inbox.json) and return the pending counts "
      "(fan-out 4). Rewrites every listed app's inbox: drafted replies for reviews that are still unanswered are "
      "kept, but a fetch for the other platform replaces that app's inbox.",
      {param::textList("appIds", "App ids.", true), C::platformParam()}, "W O", ToolProfile::full,
      {.positionals = std::vector<std::string>{}, .mutation = "reviews"}));

  tools.push_back(C::makeDescriptor(
      "competitors_get", "Competitors",
      "Configured competitors with cached listings/history (6 h TTL); refresh forces a fetch.",
      {C::appIdParam(), param::integer("days", "History window (default 90).", false, 7.0, 365.0),
       param::flag("refresh", "Force a fetch.", false)},
      "R O", ToolProfile::full));

  tools.push_back(C::makeDescriptor(
      "competitors_suggest", "Suggest competitors",
      "Search the stores for competitor candidates (blank term falls back to the category).",
      {C::appIdParam(), param::text("term", "Search term.")}, "R O", ToolProfile::full));

  tools.push_back(C::makeDescriptor(
      "competitors_set", "Save competitors", "Save the competitor list and defaults.",
      {C::appIdParam(),
       C::exampleParam("competitors", "[{id, name, platform, …}] as returned by competitors_get/suggest.", true,
                       std::nullopt, SchemaType::arrayOf(SchemaType::ArrayItem::object)),
       param::text("country", "Store country (omit to keep the saved one; \"\" clears)."),
       param::text("lang", "Store language (omit to keep; \"\" clears)."),
       param::text("category", "Category (omit to keep; \"\" clears).")},
      "W", ToolProfile::full, {.mutation = "competitors"}));
  return tools;
}

}  // namespace tw
