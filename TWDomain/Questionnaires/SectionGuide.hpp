#pragma once
// The built-in click guides of every questionnaire section: where the form lives in the store's
// web console, how to reach it, what to watch out for, and which answer each step enters.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"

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

struct SectionGuide {
  std::optional<std::string> title;
  std::string breadcrumbEn;
  std::optional<std::string> navigationEn;
  GuideConsoleURL consoleUrl = GuideConsoleURL::playConsoleSearch;
  std::vector<GuideCaution> cautions;
  std::vector<GuideStep> steps;
  std::map<int, std::string> stepTitles;
  std::map<int, std::string> stepIntros;

  // Built once on first use.
  static const std::map<std::string, SectionGuide>& playGuides();
  static const std::map<std::string, SectionGuide>& ascGuides();
  static const std::map<std::string, SectionGuide>& guides(bool ios);
  // The agent form: title, breadcrumb, navigation, cautions, steps.
  JSONValue agentJSON() const;
};

}  // namespace tw
