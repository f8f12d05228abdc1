#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

std::vector<ToolDescriptor> questionnaireTools() {
  using C = CommandCatalog;
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "questionnaires_get", "Read questionnaires",
      "answers.json / ios-answers.json, validation, inferred submissions, archetype, section guides, strict "
      "validation and whether the ASC key is present.",
      {C::appIdParam(), C::platformParam(),
       C::includeParam({"answers", "validation", "submissions", "archetype", "guides", "strict_validation",
                        "asc_key_present"},
                       "Sections to include; omit for all."),
       param::text("section", "Limit answers/guides to one section.")},
      "R", ToolProfile::core));

  tools.push_back(C::makeDescriptor(
      "questionnaires_set", "Write an answer",
      "Set a dotted key (e.g. publishing.privacy_policy_url, age_rating.asc). value is a literal string; valueJson "
      "carries non-string JSON (true, 3, {…}). merge: true shallow-merges an object into the existing one "
      "(age-rating rule). Privacy URLs must be non-empty http(s).",
      {C::appIdParam(), C::platformParam(), param::text("dottedKey", "Dotted key path.", true),
       param::text("value", "String value."), param::text("valueJson", "JSON text for a non-string value."),
       param::flag("merge", "Merge objects instead of replacing.", false)},
      "W", ToolProfile::core,
      {.positionals = std::vector<std::string>{"appId", "dottedKey"}, .mutation = "answers"}));

  // Any archetype text passes the schema; the service knows which ids exist.
  SchemaProperty archetype = param::text("archetype", "Archetype id: utility_app, game_no_ads or social_feed.");
  archetype.defaultValue = JSONValue("utility_app");
  tools.push_back(C::makeDescriptor(
      "questionnaires_init", "Init from archetype",
      "Seed the answers file from an archetype. Overwriting an existing file needs force + confirm.",
      {C::appIdParam(), C::platformParam(), archetype,
       param::flag("force", "Overwrite an existing answers file.", false), C::variantConfirmParam()},
      "W D", ToolProfile::full, {.mutation = "answers"}));

  tools.push_back(C::makeDescriptor(
      "questionnaires_mark_submission", "Mark a section submitted",
      "Record a section as submitted or drafting (publishes an answers event).",
      {C::appIdParam(), C::platformParam(), param::text("section", "Section id.", true),
       param::oneOf("status", "New status.", true, {"submitted", "drafting"})},
      "W I", ToolProfile::full,
      {.positionals = std::vector<std::string>{"appId", "section"}, .mutation = "answers"}));

  tools.push_back(C::makeDescriptor(
      "questionnaires_import_asc", "Import from ASC",
      "Pull questionnaire answers from App Store Connect; skipped sections are listed — re-call with overwrite + "
      "confirm to replace them.",
      {C::appIdParam(), param::flag("overwrite", "Overwrite sections that already have answers.", false),
       C::variantConfirmParam()},
      "W O D", ToolProfile::full, {.mutation = "answers"}));

  tools.push_back(C::makeDescriptor(
      "questionnaires_data_safety_submit", "Submit Data Safety",
      "Preview or submit saved Data Safety answers. Returns validated CSV, declaration, answersHash and "
      "manualFields not represented by the CSV. SDK detection is advisory only; missing saved answers cannot be "
      "submitted. dryRun defaults true; live requires confirm.",
      {C::appIdParam(), C::dryRunParam(), C::variantConfirmParam(),
       param::text("expectedAnswersHash", "Reject submission if saved answers changed since preview.")},
      "D O", ToolProfile::full, {.mutation = "answers"}));

  tools.push_back(C::makeDescriptor(
      "questionnaires_age_rating_submit", "Submit age rating",
      "Submit the age-rating declaration to App Store Connect (default: answers.age_rating.asc).",
      {C::appIdParam(), param::object("declaration", "Age-rating declaration object; defaults to the stored one."),
       C::confirmParam()},
      "D O", ToolProfile::full, {.mutation = "answers"}));

  tools.push_back(C::makeDescriptor(
      "questionnaires_export_compliance_apply", "Apply export compliance",
      "Write ITSAppUsesNonExemptEncryption=false to Info.plist after a write-time re-audit (crypto signal → "
      "conflict).",
      {C::appIdParam(), C::confirmParam()}, "D", ToolProfile::full, {.mutation = "tree"}));
  return tools;
}

}  // namespace tw
