#include "Tidewell/Window/Screens/Questionnaires/GuideStepText.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <regex>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Questionnaires/AnswerDisplay.hpp"

namespace tw {

namespace {

// The byte length of a horizontal space at `at` (ASCII space, tab, or a Unicode space
// separator), else 0.
std::size_t horizontalSpaceAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte == ' ' || byte == '\t') return 1;
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("\xc2\xa0") ) return 2;
  if (rest.size() >= 3 && rest.starts_with("\xe2\x80")) {
    const auto third = static_cast<unsigned char>(rest[2]);
    if ((third >= 0x80 && third <= 0x8a) || third == 0xaf) return 3;
  }
  if (rest.starts_with("\xe2\x81\x9f") || rest.starts_with("\xe3\x80\x80") || rest.starts_with("\xe1\x9a\x80")) return 3;
  return 0;
}

const std::regex& stepPattern() {
  static const std::regex pattern(R"(^\s*Step\s+(\d+)\s*(?:\xE2\x80\x94|:|-)?\s*)", std::regex::icase);
  return pattern;
}

std::optional<std::pair<std::string, std::string>> splitFirst(const std::string& text, std::string_view separator) {
  const auto at = text.find(separator);
  if (at == std::string::npos) return std::nullopt;
  return std::make_pair(text.substr(0, at), text.substr(at + separator.size()));
}

}  // namespace

std::string trimHorizontalSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t width = horizontalSpaceAt(text, begin);
    if (!width) break;
    begin += width;
  }
  std::size_t end = text.size();
  while (end > begin) {
    bool trimmed = false;
    for (std::size_t width = 1; width <= 3 && width <= end - begin; ++width) {
      if (horizontalSpaceAt(text, end - width) == width) {
        end -= width;
        trimmed = true;
        break;
      }
    }
    if (!trimmed) break;
  }
  return std::string(text.substr(begin, end - begin));
}

std::optional<std::pair<std::int64_t, std::string>> guideStepPrefix(std::string_view prose) {
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(prose.begin(), prose.end(), match, stepPattern())) return std::nullopt;
  const std::string digits = match[1].str();
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return std::make_pair(number, std::string(prose.substr(static_cast<std::size_t>(match.length(0)))));
}

ParsedStepItem::Parsed ParsedStepItem::parse(std::string_view prose) {
  Parsed parsed;
  std::string working(prose);
  if (const auto prefix = guideStepPrefix(prose)) {
    parsed.num = prefix->first;
    working = prefix->second;
  }
  if (const auto split = splitFirst(working, " \u00b7 ")) {
    parsed.subsection = trimHorizontalSpace(split->first);
    working = trimHorizontalSpace(split->second);
  }
  if (const auto split = splitFirst(working, " \u2014 ")) {
    parsed.fieldTitle = trimHorizontalSpace(split->first);
    parsed.description = trimHorizontalSpace(split->second);
  } else {
    parsed.fieldTitle = trimHorizontalSpace(working);
  }
  return parsed;
}

std::vector<GuideStepListRow> guideStepListRows(const SectionGuide& guide) {
  std::vector<GuideStepListRow> rows;
  std::int64_t loose = 0;
  for (const auto& step : guide.steps) {
    if (const auto prefix = guideStepPrefix(step.prose)) {
      if (!rows.empty() && rows.back().group && rows.back().num == prefix->first) {
        rows.back().items.emplace_back(prefix->second, &step);
      } else {
        GuideStepListRow row;
        row.group = true;
        row.num = prefix->first;
        row.items.emplace_back(prefix->second, &step);
        rows.push_back(std::move(row));
      }
    } else {
      GuideStepListRow row;
      row.num = ++loose;
      row.step = &step;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<WizardBucket> makeWizardBuckets(const std::vector<GuideStep>& steps) {
  std::map<std::int64_t, std::vector<ParsedStepItem>> byNumber;
  std::optional<std::int64_t> current;
  for (const auto& step : steps) {
    auto parsed = ParsedStepItem::parse(step.prose);
    if (parsed.num) current = parsed.num;
    if (!current) continue;
    byNumber[*current].push_back(
        {&step, *current, std::move(parsed.subsection), std::move(parsed.fieldTitle), std::move(parsed.description)});
  }
  std::vector<WizardBucket> buckets;
  for (auto& [num, items] : byNumber) buckets.push_back({num, std::move(items)});
  return buckets;
}

std::vector<WizardSubsectionGroup> wizardSubsectionGroups(const std::vector<ParsedStepItem>& items) {
  std::vector<WizardSubsectionGroup> groups;
  for (const auto& item : items) {
    if (!groups.empty() && groups.back().name == item.subsection) {
      groups.back().items.push_back(item);
    } else {
      groups.push_back({item.subsection, {item}});
    }
  }
  return groups;
}

OrderedJSON WizardOption::jsonValue() const { return isBool ? OrderedJSON(boolValue) : OrderedJSON(text); }

std::string WizardOption::columnLabel() const {
  if (isBool) return localized(boolValue ? "YES" : "NO");
  std::string label = frequencyDisplayName(text);
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::toupper(c); });
  return label;
}

std::vector<WizardRun> wizardRuns(const std::vector<ParsedStepItem>& items) {
  std::vector<WizardRun> runs;
  for (const auto& item : items) {
    const AnswerRef* answer = item.step && !item.step->answers.empty() ? &item.step->answers.front() : nullptr;
    WizardRun shape;
    if (answer && answer->kind == std::optional<std::string>("bool")) {
      shape.isBool = true;
      shape.options = {WizardOption::ofBool(false), WizardOption::ofBool(true)};
    } else {
      const std::vector<std::string> defaults{"none", "infrequent", "frequent"};
      for (const auto& option : answer && answer->options ? *answer->options : defaults) {
        shape.options.push_back(WizardOption::ofString(option));
      }
    }
    if (!runs.empty() && runs.back().isBool == shape.isBool && runs.back().options == shape.options) {
      runs.back().items.push_back(item);
    } else {
      shape.items.push_back(item);
      runs.push_back(std::move(shape));
    }
  }
  return runs;
}

const char* wizardSubsectionSymbol(const std::optional<std::string>& name) {
  if (!name) return "info.circle";
  if (const auto known = ascAgeRatingSubsection(*name)) {
    switch (*known) {
      case AscAgeRatingSubsection::inAppControls: return "gearshape";
      case AscAgeRatingSubsection::capabilities:
      case AscAgeRatingSubsection::matureThemes: return "bolt";
      case AscAgeRatingSubsection::medicalOrWellness: return "pencil";
      case AscAgeRatingSubsection::selectIfApplicable: return "checkmark";
      case AscAgeRatingSubsection::sexualityOrNudity:
      case AscAgeRatingSubsection::violence: return "exclamationmark.triangle";
      case AscAgeRatingSubsection::gamblingAndContests: return "star";
      case AscAgeRatingSubsection::done: return "info.circle";
    }
  }
  std::string lower = *name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto has = [&](const char* part) { return lower.find(part) != std::string::npos; };
  if (has("control")) return "gearshape";
  if (has("capabilit") || has("mature")) return "bolt";
  if (has("medical") || has("wellness")) return "pencil";
  if (has("sexual") || has("nudity") || has("violence")) return "exclamationmark.triangle";
  if (has("gambling") || has("contest")) return "star";
  if (has("select if")) return "checkmark";
  return "info.circle";
}

std::string wizardTitle(const std::string& title) {
  static const std::regex trailing(R"(\s*\(.*\)\s*$)");
  return std::regex_replace(title, trailing, "", std::regex_constants::format_first_only);
}

std::vector<std::string> navigationSteps(std::string_view text) {
  static const std::regex number(R"(^\d+\.\s*)");
  std::vector<std::string> steps;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string line = trimHorizontalSpace(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    steps.push_back(std::regex_replace(line, number, "", std::regex_constants::format_first_only));
  }
  return steps;
}

}  // namespace tw
