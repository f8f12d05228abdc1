#pragma once
// How the section guide's step prose is read: the "Step N —" prefix, the finer parse into
// subsection, field and description for the age-rating wizard, the rows of the step list, the
// wizard's screens, subsection groups and radio runs, and the navigation lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "TWDomain/Questionnaires/SectionGuide.hpp"

namespace tw {

// The step number and the rest of the prose; none without a "Step N" prefix.
std::optional<std::pair<std::int64_t, std::string>> guideStepPrefix(std::string_view prose);

// Trims Unicode horizontal white space (space separators and the tab) from both ends.
std::string trimHorizontalSpace(std::string_view text);

struct ParsedStepItem {
  const GuideStep* step = nullptr;
  std::int64_t num = 0;
  std::optional<std::string> subsection;
  std::string fieldTitle;
  std::optional<std::string> description;

  struct Parsed {
    std::optional<std::int64_t> num;
    std::optional<std::string> subsection;
    std::string fieldTitle;
    std::optional<std::string> description;
    bool operator==(const Parsed&) const = default;
  };
  static Parsed parse(std::string_view prose);
};

// One entry of the step list: neighbouring steps of one number gathered, the others alone.
struct GuideStepListRow {
  bool group = false;
  std::int64_t num = 0;  // group: the step number; loose: its place among the loose rows, from 1
  std::vector<std::pair<std::string, const GuideStep*>> items;  // group: (remainder, step)
  const GuideStep* step = nullptr;                               // loose
};
std::vector<GuideStepListRow> guideStepListRows(const SectionGuide& guide);

struct WizardBucket {
  std::int64_t num = 0;
  std::vector<ParsedStepItem> items;
};
std::vector<WizardBucket> makeWizardBuckets(const std::vector<GuideStep>& steps);

struct WizardSubsectionGroup {
  std::optional<std::string> name;
  std::vector<ParsedStepItem> items;
};
std::vector<WizardSubsectionGroup> wizardSubsectionGroups(const std::vector<ParsedStepItem>& items);

struct WizardOption {
  bool isBool = true;
  bool boolValue = false;
  std::string text;
  bool operator==(const WizardOption&) const = default;
  static WizardOption ofBool(bool value) { return {true, value, {}}; }
  static WizardOption ofString(std::string value) { return {false, false, std::move(value)}; }
  OrderedJSON jsonValue() const;
  std::string columnLabel() const;
};

struct WizardRun {
  bool isBool = false;
  std::vector<WizardOption> options;
  std::vector<ParsedStepItem> items;
};
std::vector<WizardRun> wizardRuns(const std::vector<ParsedStepItem>& items);
// The symbol before a subsection's name in the wizard.
const char* wizardSubsectionSymbol(const std::optional<std::string>& name);
// The wizard's title: a trailing parenthesis dropped ("Age Rating (Apple / IARC)" -> "Age Rating").
std::string wizardTitle(const std::string& title);

// The lines of a navigation text, without their written numbers.
std::vector<std::string> navigationSteps(std::string_view text);

}  // namespace tw
