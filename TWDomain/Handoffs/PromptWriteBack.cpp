// The listing write-back prompt: the listing skill writes one field, or the whole listing, straight
// into the project's fastlane metadata files and then a done marker the application polls for.
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "TWDomain/Handoffs/PromptBodies.hpp"
#include "TWDomain/Handoffs/PromptBuilder.hpp"
#include "TWDomain/LocaleMap.hpp"

namespace tw {

namespace {

std::string withLocale(const std::string& target, const std::string& locale) {
  std::string text = target;
  const std::string_view placeholder = "{locale}";
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + locale.size()))
    text.replace(at, placeholder.size(), locale);
  return text;
}

std::string writeBackTask(const std::vector<const PromptBuilder::WriteBackField*>& fields, bool all,
                          const std::string& platform, const std::string& locale) {
  if (!all) {
    const PromptBuilder::WriteBackField& field = *fields.front();
    return "Generate ONLY the " + field.label + " (\u2264" + std::to_string(field.limit) +
           " chars) and write it directly to the fastlane file below. If the draft would exceed the limit, "
           "regenerate tighter BEFORE writing. Do not print the text in chat instead of writing \u2014 the user is "
           "watching Tidewell, not the terminal.";
  }
  return "Generate the complete " + std::string(platform == "ios" ? "App Store" : "Play Store") + " listing for " +
         locale +
         " (every field below) and write each one directly to its fastlane file. Each field has its own hard char "
         "limit \u2014 if a draft would exceed the limit, regenerate tighter BEFORE writing the file. Do not just print "
         "the text in chat; the user is watching Tidewell, not the terminal.";
}

}  // namespace

const std::vector<PromptBuilder::WriteBackField>& PromptBuilder::iosWriteBackFields() {
  static const std::vector<WriteBackField> fields{
      {"name", "ios/fastlane/metadata/{locale}/name.txt", 30, "App Store name"},
      {"subtitle", "ios/fastlane/metadata/{locale}/subtitle.txt", 30, "App Store subtitle"},
      {"description", "ios/fastlane/metadata/{locale}/description.txt", 4000, "App Store description"},
      {"keywords", "ios/fastlane/metadata/{locale}/keywords.txt", 100, "App Store keywords"},
      {"promotional_text", "ios/fastlane/metadata/{locale}/promotional_text.txt", 170, "App Store promotional text"},
      {"release_notes", "ios/fastlane/metadata/{locale}/release_notes.txt", 4000, "App Store release notes"},
  };
  return fields;
}

const std::vector<PromptBuilder::WriteBackField>& PromptBuilder::androidWriteBackFields() {
  static const std::vector<WriteBackField> fields{
      {"title", "android/fastlane/metadata/android/{locale}/title.txt", 30, "Play Store title"},
      {"short", "android/fastlane/metadata/android/{locale}/short_description.txt", 80,
       "Play Store short description"},
      {"full", "android/fastlane/metadata/android/{locale}/full_description.txt", 4000, "Play Store full description"},
      {"changelog", "android/fastlane/metadata/android/{locale}/changelogs/default.txt", 500,
       "Play Store changelog (release notes)"},
  };
  return fields;
}

const PromptBuilder::WriteBackField* PromptBuilder::writeBackField(const std::vector<WriteBackField>& table,
                                                                   std::string_view key) {
  for (const WriteBackField& field : table)
    if (field.key == key) return &field;
  return nullptr;
}

WriteBackPrompt PromptBuilder::writeBackPrompt(const std::string& appId, const std::string& platform,
                                               const std::string& locale, const std::string& scope,
                                               const std::optional<std::string>& package) const {
  if (platform != "android" && platform != "ios") {
    checkSingleLine(platform, "platform");
    throw PromptBuilderError::invalidPlatform(platform);
  }
  checkSingleLine(appId, "appId");
  if (package && !package->empty()) checkPackage(*package);
  const std::string mapped = platform == "ios" ? LocaleMap::ascLocale(locale) : locale;
  checkLocale(mapped);

  const std::vector<WriteBackField>& table = platform == "ios" ? iosWriteBackFields() : androidWriteBackFields();
  const bool all = scope == "all";
  std::vector<const WriteBackField*> fields;
  if (all) {
    for (const WriteBackField& field : table) fields.push_back(&field);
  } else if (const WriteBackField* field = writeBackField(table, scope)) {
    fields.push_back(field);
  } else {
    checkSingleLine(scope, "scope");
    throw PromptBuilderError::unknownField(platform, scope);
  }

  WriteBackPrompt result;
  result.skillFolder = platform == "ios" ? "kel-app-store-description" : "kel-play-store-description";
  result.skillCommand = "/" + result.skillFolder;
  result.skillAvailable = isSkillAvailable(result.skillFolder);
  for (const WriteBackField* field : fields) result.targetFiles.push_back(withLocale(field->target, mapped));
  result.markerPath = MetadataGenMarkerStore::relativePath(platform, mapped, scope);
  if (!result.skillAvailable) {
    result.prompt = missingSkillPrompt(result.skillCommand, result.skillFolder);
    return result;
  }

  std::string fieldLines;
  std::string keyList;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    const WriteBackField& field = *fields[index];
    if (index > 0) {
      fieldLines += "\n";
      keyList += ", ";
    }
    fieldLines += "  - " + field.key + " (\u2264" + std::to_string(field.limit) + " chars, label='" + field.label +
                  "')\n      target: " + result.targetFiles[index];
    keyList += "\"" + field.key + "\"";
  }
  result.prompt = result.skillCommand + "\n\n" +
                  (all ? "Tidewell write-back mode (FULL listing).\n" : "Tidewell write-back mode (single field).\n") +
                  "App: " + appId + "  (package=" + PromptBodies::packageShown(package.value_or("")) +
                  ")  locale=" + mapped + "  platform=" + platform + "\n" + writeBackTask(fields, all, platform, mapped) +
                  "\n\n"
                  "Fields to write (one Write tool call per file, UTF-8, plain text, trailing newline, no fences, no "
                  "preamble inside the file):\n" +
                  fieldLines +
                  "\n\n"
                  "After every file is on disk, atomically write a JSON marker to:\n"
                  "  " +
                  result.markerPath +
                  "\n"
                  "with this exact shape:\n"
                  "  {\"writtenAt\": \"<ISO-8601 UTC>\", \"skill\": \"" +
                  result.skillFolder + "\", \"fields\": [" + keyList +
                  "], \"bytes\": <total bytes written across files>}\n"
                  "Atomic = write the JSON to a sibling temp file (same dir, name ending `.tmp`) first, then rename it "
                  "onto the .done path. Tidewell polls this file every 1.5s and refetches the metadata as soon as it "
                  "appears, so never write the marker before every fastlane file is fully on disk.\n\n"
                  "After writing the marker, output ONE concise summary line in chat per field (e.g. `wrote "
                  "android/fastlane/metadata/android/en-US/title.txt (23/30)`) so the user has a paper trail. Do NOT "
                  "dump the field contents into chat \u2014 Tidewell shows them in the editable input boxes.";
  return result;
}

}  // namespace tw
