#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

namespace {
using C = CommandCatalog;
namespace p = param;
using Names = std::vector<std::string>;
using catalogue_profiles::core;
using catalogue_profiles::full;
}  // namespace

std::vector<ToolDescriptor> metadataStorePullTools() {
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "metadata_get", "Read store metadata",
      "Fastlane metadata fields per locale (with content hashes for optimistic writes), iOS review information and "
      "global metadata, local-vs-ASC divergences, character limits and generation status.",
      {C::appIdParam(), C::platformParam(), C::localeOrAllParam(),
       C::includeParam({"fields", "ios_review_information", "ios_global", "divergences", "limits", "gen_status"},
                       "Sections to include; omit for all.")},
      "R", core));

  tools.push_back(C::makeDescriptor(
      "metadata_set", "Write a metadata field",
      "Write one field with the editor's rules: prevHash optimistic lock (stale → conflict.stale_hash), over-limit "
      "refusal unless allowOverLimit, hash(\"\") token for empty fields. scope selects the locale field, iOS review "
      "information or iOS global metadata.",
      {C::appIdParam(), C::platformParam(),
       p::oneOf("scope", "Which store file set.", false, {"locale", "ios_review_information", "ios_global"},
                JSONValue("locale")),
       C::localeOrAllParam(),
       p::text("field", "Field name (e.g. title, full_description, description, keywords).", true),
       p::text("content", "New content.", true), p::text("prevHash", "Content hash from metadata_get; omit to force."),
       p::flag("force", "Skip the prevHash check."),
       p::flag("allowOverLimit", "Write even when over the store's character limit.")},
      "W", core, {.positionals = Names{"appId", "field"}, .mutation = "metadata"}));

  tools.push_back(C::makeDescriptor(
      "metadata_locale_scaffold", "Scaffold a locale",
      "Create the empty metadata files for a locale (iOS locales must be in fastlane's vocabulary).",
      {C::appIdParam(), C::platformParam(), C::localeParam()}, "W I", full,
      {.positionals = Names{"appId", "locale"}, .mutation = "metadata"}));

  tools.push_back(C::makeDescriptor(
      "metadata_locale_delete", "Delete a locale", "Delete a locale's metadata directory. Preview lists the files.",
      {C::appIdParam(), C::platformParam(), C::localeParam(), C::confirmParam()}, "D", full,
      {.positionals = Names{"appId", "locale"}, .mutation = "metadata"}));

  tools.push_back(C::makeDescriptor(
      "metadata_push", "Push metadata to the store",
      "Push fields to Play / App Store Connect. dryRun (default) returns the fields that would change; confirm: "
      "true with dryRun: false pushes live, then refreshes the sidecar and rescans. Precheck blockers → "
      "validation_failed.",
      {C::appIdParam(), C::platformParam(), C::localeParam(),
       p::textList("fields", "Fields to push (default: all pushable)."), C::dryRunParam(), C::variantConfirmParam()},
      "D O", core, {.positionals = Names{"appId", "locale"}, .mutation = "metadata"}));

  tools.push_back(C::makeDescriptor(
      "store_pull", "Pull from the store",
      "Pull metadata/images from Play or ASC into the fastlane tree as a job (restorable snapshot). preset picks a "
      "common spec; spec overrides it.",
      {C::appIdParam(), C::platformParam(),
       p::text("locale",
               "Pull only this locale (default: every locale; a single iOS field pull defaults to en-US). "
               "spec.locales overrides it."),
       p::oneOf("preset", "Pull preset.", false, {"full", "fields_only", "images_only"}),
       p::text("field", "Single field to pull (preset field:{name})."),
       p::object("spec",
                 "Full pull spec {locales: [..]|\"all\", fields?, imageSlots?, deviceClasses?, source?: "
                 "editable|live, pullIcon?}.")},
      "W O J", core,
      {.job = CatalogJob{"pull", {"queued", "running", "finishing", "done"}}, .mutation = "metadata"}));

  tools.push_back(C::makeDescriptor(
      "store_pull_info", "Pull options/queue/log",
      "Pull options (locales, fields, device classes), the per-app pull queue, a pull log or a pull result. "
      "refresh re-syncs the store (rate_limited inside the 60 s floor).",
      {C::appIdParam(), C::platformParam(),
       p::oneOf("view", "What to read.", true, {"options", "queue", "log", "result"}),
       p::flag("refresh", "Force a store sync first (options)."), p::text("logId", "Pull log id (log)."),
       p::text("jobId", "Pull job id (result).")},
      "R O", full, {.positionals = Names{"appId", "view"}}));

  tools.push_back(C::makeDescriptor(
      "store_pull_restore", "Restore a pull snapshot", "Restore the fastlane tree from a pull's pre-write snapshot.",
      {C::appIdParam(), C::platformParam(), p::text("snapshotId", "Snapshot id from the pull result.", true),
       C::confirmParam()},
      "D", full, {.positionals = Names{"appId", "snapshotId"}, .mutation = "metadata"}));

  return tools;
}

}  // namespace tw
