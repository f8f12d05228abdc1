#include "TWDomain/Questionnaires/SectionGuide.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"

namespace tw {

namespace {

std::string guideText(const char* english) { return localized(english); }

// A caution that begins with the product's name.
std::string branded(const char* rest) { return std::string(Brand::displayName) + localized(rest); }

AnswerRef boolAnswer(const char* path) { return {path, std::string("bool"), std::nullopt}; }
AnswerRef stringAnswer(const char* path) { return {path, std::string("string"), std::nullopt}; }
AnswerRef structuredAnswer(const char* path) { return {path, std::nullopt, std::nullopt}; }
AnswerRef frequencyAnswer(const char* path) {
  return {path, std::string("enum"), std::vector<std::string>{"none", "infrequent", "frequent"}};
}

ChoiceRenderer yesNo() { return {ChoiceRenderer::Kind::yesNo, "", ""}; }
ChoiceRenderer trueIs(std::string yes, std::string no) { return {ChoiceRenderer::Kind::trueIs, std::move(yes), std::move(no)}; }
ChoiceRenderer yesOrNo() { return trueIs(guideText("Yes"), guideText("No")); }

GuideStep clickStep(const char* prose, std::vector<AnswerRef> answers = {}, std::optional<ChoiceRenderer> choice = {}) {
  return {guideText(prose), std::move(answers), std::move(choice)};
}

SectionGuide playGuide(const char* title, const char* breadcrumb, const char* navigation,
                       std::vector<GuideCaution> cautions, std::vector<GuideStep> steps) {
  SectionGuide guide;
  guide.title = guideText(title);
  guide.breadcrumbEn = breadcrumb;
  guide.navigationEn = navigation;
  guide.consoleUrl = GuideConsoleURL::playConsoleSearch;
  guide.cautions = std::move(cautions);
  guide.steps = std::move(steps);
  return guide;
}

std::map<std::string, SectionGuide> buildPlayGuides() {
  std::map<std::string, SectionGuide> guides;
  guides["data_safety"] = playGuide(
      "Data Safety", "App content → Data safety",
      "1. Left sidebar: App content.\n2. Data safety row → Start or Manage.",
      {{"warn", guideText("In Play Console, do NOT click 'Submit for review' unless the account owner is intentionally "
                     "making the final declaration. 'Save as draft' / 'Save' is the safe manual step.")},
       {"info", branded(" also has a deterministic Configure modal for Data Safety. It scans SDKs and permissions, "
                        "previews the Safety Labels CSV, and can dry-run or submit the CSV through the Play API after "
                        "review. This click guide is the manual fallback.")},
       {"info", guideText("Most complex form — three screens reached via Next buttons. If 'collects_data' is false, screen "
                     "2 is skipped.")}},
      {clickStep("Click 'Start' or 'Manage' to enter the form."),
       clickStep("Screen 1 — Radio: 'Does your app collect or share any of the required user data types?'",
            {boolAnswer("data_safety.collects_data")}, yesNo()),
       clickStep("Screen 1 — Radio: 'Is all of the user data collected by your app encrypted in transit?'",
            {boolAnswer("data_safety.encrypted_in_transit")}, yesNo()),
       clickStep("Screen 1 — Radio: 'Do you provide a way for users to request that their data be deleted?'",
            {boolAnswer("data_safety.deletion_mechanism.enabled")}, yesNo()),
       clickStep("Screen 2 — For each entry in 'data_types', expand the matching category panel (Location / Personal info "
            "/ Financial / Messages / etc.), check its data type, then click Configure to set Shared / Ephemeral / "
            "Optional / Purposes per the JSON.",
            {structuredAnswer("data_safety.data_types")}),
       clickStep("Screen 3 — Confirm encryption-in-transit, deletion URL, Play Families policy commitment, and MASA "
            "validation per JSON.",
            {stringAnswer("data_safety.deletion_mechanism.url"), boolAnswer("data_safety.committed_to_families_policy"),
             boolAnswer("data_safety.independently_validated_security")}),
       clickStep("Click 'Save' / 'Save as draft' — NOT 'Submit for review'.")});
  guides["content_rating"] = playGuide(
      "Content Rating (IARC)", "App content → Content rating",
      "1. Left sidebar: App content.\n2. Content ratings row → Start questionnaire or Manage.",
      {{"warn", guideText("If a previous questionnaire was submitted, clicking 'Start new questionnaire' invalidates the "
                     "existing rating until re-submission.")},
       {"warn", guideText("On the final ratings screen, do NOT click Submit — stop and let the user review and submit "
                     "manually.")}},
      {clickStep("Enter contact email.", {stringAnswer("content_rating.contact_email")}),
       clickStep("Select category radio.", {stringAnswer("content_rating.category")}),
       clickStep("Click Next. For each question, match the radio against 'content_rating.answers' (one key per question). "
            "If a question is not in the JSON, stop — IARC catches misrepresentation.",
            {structuredAnswer("content_rating.answers")}),
       clickStep("Final screen shows calculated ratings per region (ESRB / PEGI / etc.). Stop here — do NOT click Submit.")});
  guides["target_audience"] = playGuide(
      "Target Audience", "App content → Target audience", "1. Left sidebar: App content.\n2. Target audience row → Start.",
      {},
      {clickStep("Checkbox group: select age groups. If only ages_17 / ages_18_plus is checked, the form is short.",
            {structuredAnswer("target_audience.age_groups")}),
       clickStep("If younger groups are selected, additional screens follow about children's ads / safety. Answer per JSON.",
            {boolAnswer("target_audience.unintentionally_appeals_to_children")}, yesNo()),
       clickStep("Click 'Save as draft'.")});
  guides["ads"] = playGuide("Ads", "App content → Ads", "1. Left sidebar: App content.\n2. Ads row → Manage.", {},
                            {clickStep("Radio: 'Does your app contain ads?'", {boolAnswer("ads.contains_ads")}, yesNo()),
                             clickStep("Click Save.")});
  guides["app_access"] = playGuide(
      "App Access", "App content → App access", "1. Left sidebar: App content.\n2. App access row → Manage.", {},
      {clickStep("Radio: 'Is all the app's functionality available without any access restrictions?' — pick 'All "
            "functionality is available without special access' for true.",
            {boolAnswer("app_access.all_available")},
            trueIs(guideText("All functionality available"), guideText("Restricted access"))),
       clickStep("If false: click 'Add access instructions' for each entry in access_instructions and fill Name / Username "
            "/ Password / URL / Other.",
            {structuredAnswer("app_access.access_instructions")}),
       clickStep("Save after each entry is added.")});
  guides["government_apps"] = playGuide(
      "Government Apps", "App content → Government apps",
      "1. Left sidebar: App content.\n2. Government apps row → Start or Manage.",
      {{"info", guideText("If 'yes', the form continues with affiliation verification — stop and flag for the user.")}},
      {clickStep("Click 'Start' or 'Manage' to enter the form."),
       clickStep("Radio: 'Is your app developed by, or on behalf of, a government?'",
            {boolAnswer("government_apps.is_government_app")}, yesNo()),
       clickStep("Click Save.")});
  guides["financial_features"] = playGuide(
      "Financial Features", "App content → Financial features",
      "1. Left sidebar: App content.\n2. Financial features row → Manage.",
      {{"info", guideText("If any feature beyond 'none_of_these_apply' is selected, licensing / country / verification "
                     "screens follow — stop and flag.")}},
      {clickStep("Checkbox group: 'Does your app provide any of the following financial features?' Check each entry from "
            "features[].",
            {structuredAnswer("financial_features.features")}),
       clickStep("Click Save.")});
  guides["health"] = playGuide(
      "Health Apps", "App content → Health", "1. Left sidebar: App content.\n2. Health row → Manage.",
      {{"info", guideText("If any category beyond pure 'general_wellness' is selected, follow-up dialogs about disclaimers "
                     "/ professional oversight / data handling appear — stop and flag.")}},
      {clickStep("Radio: 'Does your app include any health-related features?'", {boolAnswer("health.has_health_features")},
            yesNo()),
       clickStep("If yes: check boxes per categories[]. Each opens follow-up questions.",
            {structuredAnswer("health.categories")}),
       clickStep("Click Save.")});
  guides["publishing"] = playGuide(
      "Publishing", "Store presence → Main store listing + Privacy policy",
      "1. Left sidebar: App content → Privacy policy → paste URL → Save.\n2. Left sidebar: Main store listing → "
      "confirm default locale.",
      {{"info", guideText("Privacy policy URL field lives on the App content → Privacy policy page, not the listing.")}},
      {clickStep("App content → Privacy policy → paste the URL into 'Privacy policy URL' and Save.",
            {stringAnswer("publishing.privacy_policy_url")}),
       clickStep("Main store listing → confirm default locale matches.", {stringAnswer("publishing.locale")})});
  return guides;
}

struct AgeRatingField {
  int screen;
  AscAgeRatingSubsection subsection;
  const char* title;
  const char* description;
  AnswerRef answer;
};

GuideStep ageRatingStep(const AgeRatingField& field) {
  GuideStep result;
  result.prose = "Step " + std::to_string(field.screen) + " — " + title(field.subsection) + " · " + guideText(field.title) +
                 " — " + guideText(field.description);
  result.answers = {field.answer};
  if (field.answer.kind == std::optional<std::string>("bool")) result.renderChoice = yesOrNo();
  return result;
}

SectionGuide ageRatingGuide() {
  using enum AscAgeRatingSubsection;
  const auto controls = inAppControls;
  const auto mature = matureThemes;
  const auto medical = medicalOrWellness;
  const auto select = selectIfApplicable;
  const auto sexuality = sexualityOrNudity;
  const auto gambling = gamblingAndContests;
  const std::vector<AgeRatingField> fields{
      {1, controls, "Parental Controls",
       "Settings or tools that allow parents/guardians to restrict what a child can see or do in the app.",
       boolAnswer("age_rating.parental_controls")},
      {1, controls, "Age Assurance",
       "Mechanism to confirm an individual's age, such as an ID check or an age estimate, before access.",
       boolAnswer("age_rating.age_assurance")},
      {1, capabilities, "Unrestricted Web Access",
       "Users can navigate to any webpage from within the app, for example through an embedded browser.",
       boolAnswer("age_rating.unrestricted_web_access")},
      {1, capabilities, "User-Generated Content",
       "Includes the broad distribution of content created by users, such as posts, videos or profiles.",
       boolAnswer("age_rating.user_generated_content")},
      {1, capabilities, "Messaging and Chat",
       "Users can directly communicate with one another through messages, voice or video.",
       boolAnswer("age_rating.messaging_and_chat")},
      {1, capabilities, "Advertising", "Paid promotion of products or services within the app.",
       boolAnswer("age_rating.advertising")},
      {2, mature, "Profanity or Crude Humor", "Offensive or vulgar language, or jokes built on crude subjects.",
       frequencyAnswer("age_rating.profanity_or_crude_humor")},
      {2, mature, "Horror/Fear Themes", "Content or storylines that evoke feelings of anxiety, dread, or terror.",
       frequencyAnswer("age_rating.horror_or_fear_themes")},
      {2, mature, "Alcohol, Tobacco, or Drug Use or References",
       "References to or depictions of the consumption of alcohol, tobacco or drugs.",
       frequencyAnswer("age_rating.alcohol_tobacco_or_drugs")},
      {3, medical, "Medical or Treatment Information",
       "Content that provides diagnoses or guidance on medical conditions or their treatment.",
       frequencyAnswer("age_rating.medical_or_treatment_info")},
      {3, select, "Health or Wellness Topics", "Content that provides self-care or lifestyle recommendations.",
       boolAnswer("age_rating.health_or_wellness_topics")},
      {4, sexuality, "Mature or Suggestive Themes",
       "Content that implies or indirectly references sexual or mature topics without depicting them.",
       frequencyAnswer("age_rating.mature_or_suggestive_themes")},
      {4, sexuality, "Sexual Content or Nudity", "Non-explicit depictions of sexual behavior or partial nudity.",
       frequencyAnswer("age_rating.sexual_content_or_nudity")},
      {4, sexuality, "Graphic Sexual Content and Nudity", "Explicit, detailed depictions of sexual activity or nudity.",
       frequencyAnswer("age_rating.graphic_sexual_content_and_nudity")},
      {5, violence, "Cartoon or Fantasy Violence",
       "Physical conflict or harm of an exaggerated or fantastical nature, such as in cartoons.",
       frequencyAnswer("age_rating.violence_cartoon_or_fantasy")},
      {5, violence, "Realistic Violence", "Aggressive physical conflict or harm involving humans in lifelike situations.",
       frequencyAnswer("age_rating.violence_realistic")},
      {5, violence, "Prolonged Graphic or Sadistic Realistic Violence",
       "Prolonged detailed or realistic-looking depictions of physical conflict.",
       frequencyAnswer("age_rating.prolonged_graphic_or_sadistic_realistic_violence")},
      {5, violence, "Guns or Other Weapons", "References to or depictions of guns, weapons or their use.",
       frequencyAnswer("age_rating.guns_or_other_weapons")},
      {6, gambling, "Gambling and Contests", "Frequency of gambling-related or contest content within the app.",
       frequencyAnswer("age_rating.gambling_contests")},
      {6, select, "Gambling (Simulated)", "Simulated gambling without real-money stakes.",
       boolAnswer("age_rating.gambling_simulated")},
      {6, select, "Contests", "Sweepstakes, contests, or similar promotional features.",
       boolAnswer("age_rating.contests")},
  };
  SectionGuide guide;
  guide.title = guideText("Age Rating (Apple / IARC)");
  guide.breadcrumbEn = "App Information → Age Rating → Edit";
  guide.navigationEn =
      "1. My Apps → click app icon.\n2. Left sidebar: App Information.\n3. Age Rating row → Edit. The flow is 7 stepped "
      "screens; the steps below mirror App Store Connect's order exactly.";
  guide.consoleUrl = GuideConsoleURL::ascHome;
  guide.cautions = {{"info", branded("'s Age Rating Configure modal can save age_rating.asc and submit the "
                                     "questionnaire to App Store Connect through the API. This guide is the manual ASC "
                                     "fallback and review path.")}};
  for (const auto& field : fields) guide.steps.push_back(ageRatingStep(field));
  guide.steps.push_back({"Step 7 — " + title(AscAgeRatingSubsection::done) + " · " +
                             guideText("Save and verify · Verify the computed badge (4+, 9+, 12+, 17+) and Save in App Store "
                                  "Connect."),
                         {},
                         std::nullopt});
  guide.stepTitles = {{1, guideText("Features")},      {2, guideText("Mature Themes")}, {3, guideText("Medical or Wellness")},
                      {4, guideText("Sexuality or Nudity")}, {5, guideText("Violence")},   {6, guideText("Gambling and Contests")},
                      {7, guideText("Done")}};
  const std::string frequencyIntro =
      guideText("Select the frequency at which each type of content occurs in your app based on the definitions below. If "
           "you have in-app controls, consider what a user who has those turned on will encounter while using your "
           "app.");
  guide.stepIntros = {
      {1, guideText("Select whether your app has certain in-app controls, which can be used to limit the content in your "
               "app, and capabilities.")},
      {2, frequencyIntro},
      {3, frequencyIntro},
      {4, frequencyIntro},
      {5, frequencyIntro},
      {6, guideText("Select the frequency at which each type of content occurs in your app based on the definitions below. "
               "Then confirm whether your app includes the listed gambling or contest features.")},
      {7, guideText("Verify the computed badge (4+, 9+, 12+, 17+) and Save in App Store Connect.")}};
  return guide;
}

SectionGuide ascGuide(const char* title, const char* breadcrumb, const char* navigation, GuideCaution caution,
                      std::vector<GuideStep> steps) {
  SectionGuide guide;
  guide.title = guideText(title);
  guide.breadcrumbEn = breadcrumb;
  guide.navigationEn = navigation;
  guide.consoleUrl = GuideConsoleURL::ascHome;
  guide.cautions = {std::move(caution)};
  guide.steps = std::move(steps);
  return guide;
}

std::map<std::string, SectionGuide> buildAscGuides() {
  std::map<std::string, SectionGuide> guides;
  guides["content_rights"] = ascGuide(
      "Content Rights", "App Information → General Information → Content Rights",
      "1. My Apps → click app icon.\n2. Left sidebar: App Information.\n3. General Information section → Set Up "
      "Content Rights Information.",
      {"info", guideText("Third-party content includes any audio/video/text/images you don't own — embedded YouTube, RSS "
                    "feeds, scraped news, etc.")},
      {clickStep("Does your app contain, show, or access third-party content?",
            {boolAnswer("content_rights.contains_third_party_content")}, trueIs(guideText("Yes (with rights)"), guideText("No"))),
       clickStep("Save.")});
  guides["privacy_labels"] = ascGuide(
      "Privacy Labels (App Privacy)", "My Apps → <app> → App Privacy",
      "1. My Apps → click app icon.\n2. Left sidebar: App Privacy.\n3. Get Started (first time) or Edit (returning).",
      {"warn", branded(" does not automate Privacy Labels. Fill this section manually in App Store Connect using the "
                       "data-types table below; values come from your approved ios-answers.json.")},
      {clickStep("Click Get Started, then Add Data Type for each entry."),
       clickStep("For each data type: pick the type, check its purposes, set 'Linked to user' and 'Used to track'.",
            {structuredAnswer("privacy_labels.data_types_collected")}),
       clickStep("Top-level summary toggles — 'Data linked to user' and 'Data used to track'.",
            {boolAnswer("privacy_labels.data_linked_to_user"), boolAnswer("privacy_labels.data_used_to_track")},
            yesOrNo()),
       clickStep("Save — do NOT click 'Publish'.")});
  guides["age_rating"] = ageRatingGuide();
  guides["export_compliance"] = ascGuide(
      "Export Compliance", "My Apps → <app> → <build version> → Encryption",
      "1. My Apps → click app icon.\n2. Left sidebar: click the current 'Prepare for Submission' version row.\n3. "
      "Scroll to Encryption / Export Compliance Information.",
      {"info", branded("'s Export Compliance Configure modal can audit encryption and write "
                       "ITSAppUsesNonExemptEncryption=false when the app only uses exempt encryption. This guide is "
                       "the manual fallback if ASC still asks.")},
      {clickStep("Does your app use encryption?", {boolAnswer("export_compliance.uses_encryption")}, yesOrNo()),
       clickStep("Is your app exempt from export compliance documentation? — HTTPS-only Flutter apps are exempt.",
            {boolAnswer("export_compliance.exempt_from_export_compliance")}, yesOrNo()),
       clickStep("Info.plist value (ITSAppUsesNonExemptEncryption) — match this in ios/Runner/Info.plist.",
            {boolAnswer("export_compliance.itsAppUsesNonExemptEncryption_value")}, trueIs("true", "false")),
       clickStep("Save.")});
  return guides;
}

// The translation of a breadcrumb or navigation, kept only where it differs from the English.
std::optional<std::string> differingTranslation(const std::string& english, const SectionGuide::Translate& translate) {
  std::string translated = translate(english.c_str());
  if (translated == english) return std::nullopt;
  return translated;
}

std::map<std::string, SectionGuide> withTranslatedPlaces(std::map<std::string, SectionGuide> guides,
                                                         const SectionGuide::Translate& translate) {
  for (auto& [id, guide] : guides) {
    guide.breadcrumbLocalized = differingTranslation(guide.breadcrumbEn, translate);
    guide.navigationLocalized =
        guide.navigationEn ? differingTranslation(*guide.navigationEn, translate) : std::nullopt;
  }
  return guides;
}

// Letters, marks and digits of any script and - _ . ! ~ * ' ( ) stay; every other scalar becomes
// its UTF-8 bytes percent-encoded. A byte that is not UTF-8 is encoded on its own, so the id can
// never bring a "&" or "#" into the address.
std::string percentEncodedSearch(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 scalar = 0;
    U8_NEXT(text.data(), i, length, scalar);
    const std::string_view bytes = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    const bool kept = scalar >= 0 && ((U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0 ||
                                      (scalar < 0x80 && std::string_view("-_.!~*'()").find(static_cast<char>(scalar)) !=
                                                            std::string_view::npos));
    if (kept) {
      out.append(bytes);
      continue;
    }
    for (const char byte : bytes) {
      const auto value = static_cast<unsigned char>(byte);
      out.push_back('%');
      out.push_back(hex[value >> 4]);
      out.push_back(hex[value & 0x0F]);
    }
  }
  return out;
}

}  // namespace

std::string urlString(GuideConsoleURL url, const std::optional<std::string>& applicationId) {
  if (url == GuideConsoleURL::ascHome) return "https://appstoreconnect.apple.com/apps";
  if (!applicationId || applicationId->empty()) return "https://play.google.com/console";
  return "https://play.google.com/console/u/0/developers/-/app-list?search=" + percentEncodedSearch(*applicationId);
}

std::string title(AscAgeRatingSubsection subsection) {
  switch (subsection) {
    case AscAgeRatingSubsection::inAppControls: return guideText("In-App Controls");
    case AscAgeRatingSubsection::capabilities: return guideText("Capabilities");
    case AscAgeRatingSubsection::matureThemes: return guideText("Mature Themes");
    case AscAgeRatingSubsection::medicalOrWellness: return guideText("Medical or Wellness");
    case AscAgeRatingSubsection::selectIfApplicable: return guideText("Select if your app has the following:");
    case AscAgeRatingSubsection::sexualityOrNudity: return guideText("Sexuality or Nudity");
    case AscAgeRatingSubsection::violence: return guideText("Violence");
    case AscAgeRatingSubsection::gamblingAndContests: return guideText("Gambling and Contests");
    case AscAgeRatingSubsection::done: return guideText("Done");
  }
  return {};
}

std::optional<AscAgeRatingSubsection> ascAgeRatingSubsection(std::string_view text) {
  for (const AscAgeRatingSubsection subsection : allAscAgeRatingSubsections)
    if (title(subsection) == text) return subsection;
  return std::nullopt;
}

const std::map<std::string, std::string>& purposeLabels() {
  static const std::map<std::string, std::string> labels{
      {"third_party_advertising", guideText("Third-Party Advertising")},
      {"developers_advertising_or_marketing", guideText("Developer's Advertising or Marketing")},
      {"analytics", guideText("Analytics")},
      {"product_personalization", guideText("Product Personalization")},
      {"app_functionality", guideText("App Functionality")},
      {"other_purposes", guideText("Other Purposes")},
  };
  return labels;
}

JSONValue AnswerRef::toJSON() const {
  JSONValue::Object object{{"path", path}};
  if (kind) object.emplace("kind", *kind);
  if (options) {
    JSONValue::Array values;
    for (const auto& option : *options) values.emplace_back(option);
    object.emplace("options", JSONValue(std::move(values)));
  }
  return JSONValue(std::move(object));
}

JSONValue ChoiceRenderer::toJSON() const {
  if (kind == Kind::yesNo) return JSONValue::object({{"yesNo", JSONValue::object()}});
  return JSONValue::object({{"trueIs", JSONValue::object({{"_0", trueLabel}, {"_1", falseLabel}})}});
}

JSONValue GuideStep::toJSON() const {
  JSONValue::Array refs;
  for (const auto& answer : answers) refs.push_back(answer.toJSON());
  JSONValue::Object object{{"prose", prose}, {"answers", JSONValue(std::move(refs))}};
  if (renderChoice) object.emplace("renderChoice", renderChoice->toJSON());
  return JSONValue(std::move(object));
}

JSONValue GuideCaution::toJSON() const { return JSONValue::object({{"tone", tone}, {"text", text}}); }

std::map<std::string, SectionGuide> SectionGuide::buildCatalogue(Platform platform, const Translate& translate) {
  return withTranslatedPlaces(platform == Platform::ios ? buildAscGuides() : buildPlayGuides(), translate);
}

const std::map<std::string, SectionGuide>& SectionGuide::playGuides() {
  static const std::map<std::string, SectionGuide> guides = buildCatalogue(Platform::android, localized);
  return guides;
}

const std::map<std::string, SectionGuide>& SectionGuide::ascGuides() {
  static const std::map<std::string, SectionGuide> guides = buildCatalogue(Platform::ios, localized);
  return guides;
}

const std::map<std::string, SectionGuide>& SectionGuide::guides(Platform platform) {
  return platform == Platform::ios ? ascGuides() : playGuides();
}

const SectionGuide* SectionGuide::guide(std::string_view sectionId, Platform platform) {
  const auto& catalogue = guides(platform);
  const auto found = catalogue.find(std::string(sectionId));
  return found == catalogue.end() ? nullptr : &found->second;
}

JSONValue SectionGuide::agentJSON() const {
  JSONValue::Array cautionList;
  for (const auto& caution : cautions) cautionList.push_back(caution.toJSON());
  JSONValue::Array stepList;
  for (const auto& guideStep : steps) stepList.push_back(guideStep.toJSON());
  return JSONValue::object({{"title", title ? JSONValue(*title) : JSONValue()},
                            {"breadcrumb", breadcrumbEn},
                            {"navigation", navigationEn ? JSONValue(*navigationEn) : JSONValue()},
                            {"cautions", JSONValue(std::move(cautionList))},
                            {"steps", JSONValue(std::move(stepList))}});
}

}  // namespace tw
