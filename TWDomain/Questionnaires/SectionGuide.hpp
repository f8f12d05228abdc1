#pragma once
// The built-in click guides of every questionnaire section: where the form lives in the store's
// web console, how to reach it, what to watch out for, and which answer each step enters.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"

namespace tw {

struct AnswerRef {
  std::string path;
  std::optional<std::string> kind;  // "bool", "string", "enum"; none for structured values
  std::optional<std::vector<std::string>> options;
  JSONValue toJSON() const;
};

// How a console choice reads for a true/false answer: the labels of true and false, or a Yes/No radio.
struct ChoiceRenderer {
  enum class Kind { trueIs, yesNo };
  Kind kind = Kind::yesNo;
  std::string trueLabel;
  std::string falseLabel;
  JSONValue toJSON() const;
};

struct GuideStep {
  std::string prose;
  std::vector<AnswerRef> answers;
  std::optional<ChoiceRenderer> renderChoice;
  JSONValue toJSON() const;
};

struct GuideCaution {
  std::string tone;  // "warn" or "info"
  std::string text;
  JSONValue toJSON() const;
};

enum class GuideConsoleURL { playConsoleSearch, ascHome };

// The console page a guide links to. The Play Console searches for the application id when
// there is one; App Store Connect opens its apps page whatever the id.
std::string urlString(GuideConsoleURL url, const std::optional<std::string>& applicationId);

// The subsection names in the prose of the App Store age-rating guide; the wizard recognises a
// step's subsection by its title.
enum class AscAgeRatingSubsection {
  inAppControls,
  capabilities,
  matureThemes,
  medicalOrWellness,
  selectIfApplicable,
  sexualityOrNudity,
  violence,
  gamblingAndContests,
  done,
};
inline constexpr std::array<AscAgeRatingSubsection, 9> allAscAgeRatingSubsections{
    AscAgeRatingSubsection::inAppControls,      AscAgeRatingSubsection::capabilities,
    AscAgeRatingSubsection::matureThemes,       AscAgeRatingSubsection::medicalOrWellness,
    AscAgeRatingSubsection::selectIfApplicable, AscAgeRatingSubsection::sexualityOrNudity,
    AscAgeRatingSubsection::violence,           AscAgeRatingSubsection::gamblingAndContests,
    AscAgeRatingSubsection::done};
// Localized at each call.
std::string title(AscAgeRatingSubsection subsection);
// The first subsection whose title equals the text exactly.
std::optional<AscAgeRatingSubsection> ascAgeRatingSubsection(std::string_view title);

// Display labels of the data-type purposes, by purpose id; built once.
const std::map<std::string, std::string>& purposeLabels();

struct SectionGuide {
  std::optional<std::string> title;
  std::string breadcrumbEn;
  // The breadcrumb and navigation in the user's language; none when untranslated or the same.
  std::optional<std::string> breadcrumbLocalized;
  std::optional<std::string> navigationEn;
  std::optional<std::string> navigationLocalized;
  GuideConsoleURL consoleUrl = GuideConsoleURL::playConsoleSearch;
  std::vector<GuideCaution> cautions;
  std::vector<GuideStep> steps;
  std::map<int, std::string> stepTitles;
  std::map<int, std::string> stepIntros;

  // Built once on first use.
  static const std::map<std::string, SectionGuide>& playGuides();
  static const std::map<std::string, SectionGuide>& ascGuides();
  static const std::map<std::string, SectionGuide>& guides(Platform platform);
  // The platform's guide of the section, or none.
  static const SectionGuide* guide(std::string_view sectionId, Platform platform);
  // A catalogue built afresh with the breadcrumbs and navigation translated by `translate`.
  using Translate = std::function<std::string(const char* english)>;
  static std::map<std::string, SectionGuide> buildCatalogue(Platform platform, const Translate& translate);
  // The agent form: title, breadcrumb, navigation, cautions, steps.
  JSONValue agentJSON() const;
};

}  // namespace tw
