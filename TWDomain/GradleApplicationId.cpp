#include "TWDomain/GradleApplicationId.hpp"

#include <cctype>
#include <map>
#include <vector>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace {

// A variable that names another, and so on, deeper than this is not a simple string.
constexpr int maxGradleReferenceDepth = 8;

Regex::Options gradleLineOptions() {
  Regex::Options options;
  options.multiline = true;
  return options;
}

// `applicationId <expression>` or `applicationId = <expression>`, one a line.
const Regex& applicationIdAssignmentPattern() {
  static const Regex pattern(R"re(^[ \t]*applicationId(?:[ \t]*=[ \t]*|[ \t]+|[ \t]*\([ \t]*)([^\n]*?)[ \t]*\)?[ \t;]*(?://[^\n]*)?$)re",
                             gradleLineOptions());
  return pattern;
}

// `def name = ...`, `val name = ...`, `String name = ...`, `ext.name = ...`, `project.ext.name = ...`,
// `extra["name"] = ...`.
const Regex& gradleDefinitionPattern() {
  static const Regex pattern(
      R"re(^[ \t]*(?:(?:(?:def|val|var)[ \t]+(?:String[ \t]+)?|String[ \t]+)([A-Za-z_]\w*)(?:[ \t]*:[ \t]*String)?|(?:project\.|rootProject\.)?ext\.([A-Za-z_]\w*)|(?:project\.)?extra\[[ \t]*"([A-Za-z_]\w*)"[ \t]*\])[ \t]*=[ \t]*([^\n]*?)[ \t;]*(?://[^\n]*)?$)re",
      gradleLineOptions());
  return pattern;
}

// The opening of an `ext { }` block; its plain `name = value` lines define variables.
const Regex& gradleExtBlockPattern() {
  static const Regex pattern(R"re(^[ \t]*(?:project\.)?ext[ \t]*\{)re", gradleLineOptions());
  return pattern;
}

const Regex& gradleExtAssignmentPattern() {
  static const Regex pattern(R"re(^[ \t]*([A-Za-z_]\w*)[ \t]*=[ \t]*([^\n]*?)[ \t;]*(?://[^\n]*)?$)re", gradleLineOptions());
  return pattern;
}

struct GradleDefinition {
  std::size_t at;
  std::string value;
};

using GradleDefinitions = std::map<std::string, std::vector<GradleDefinition>, std::less<>>;

std::string gradleCapture(const Regex::Match& match, std::string_view text, std::size_t group) {
  auto value = match.group(text, group);
  return value ? std::string(*value) : std::string();
}

std::vector<Regex::Match> gradleMatches(const Regex& pattern, std::string_view text) {
  try {
    return pattern.findAll(text);
  } catch (const RegexLimitError&) {
    return {};
  }
}

GradleDefinitions gradleDefinitionsIn(std::string_view text) {
  GradleDefinitions definitions;
  for (const auto& match : gradleMatches(gradleDefinitionPattern(), text)) {
    std::string name = gradleCapture(match, text, 1);
    if (name.empty()) name = gradleCapture(match, text, 2);
    if (name.empty()) name = gradleCapture(match, text, 3);
    definitions[name].push_back({match.start(), gradleCapture(match, text, 4)});
  }
  // A plain `name = value` line reassigns a variable defined above (not a setting of the DSL).
  GradleDefinitions reassigned;
  for (const auto& match : gradleMatches(gradleExtAssignmentPattern(), text))
    reassigned[gradleCapture(match, text, 1)].push_back({match.start(), gradleCapture(match, text, 2)});
  for (auto& [name, assignments] : reassigned)
    if (auto found = definitions.find(name); found != definitions.end())
      found->second.insert(found->second.end(), assignments.begin(), assignments.end());
  for (const auto& open : gradleMatches(gradleExtBlockPattern(), text)) {
    std::size_t close = text.find('}', open.end());
    std::string_view block = text.substr(open.end(), close == std::string_view::npos ? std::string_view::npos : close - open.end());
    for (const auto& match : gradleMatches(gradleExtAssignmentPattern(), block))
      definitions[gradleCapture(match, block, 1)].push_back({open.end() + match.start(), gradleCapture(match, block, 2)});
  }
  return definitions;
}

class GradleExpressionEvaluator {
 public:
  GradleExpressionEvaluator(std::string_view text, std::size_t useAt, bool kotlin)
      : definitions_(gradleDefinitionsIn(text)), useAt_(useAt), kotlin_(kotlin) {}

  // The string an expression stands for, or nothing when it is not a simple one.
  std::optional<std::string> evaluate(std::string_view expression, int depth) {
    std::string trimmed = DomainText::trimWhitespace(expression);
    if (depth > maxGradleReferenceDepth || trimmed.empty()) return std::nullopt;
    const char quote = trimmed.front();
    if ((quote == '"' || quote == '\'') && trimmed.size() >= 2 && trimmed.back() == quote) {
      std::string_view inner = std::string_view(trimmed).substr(1, trimmed.size() - 2);
      if (inner.find(quote) != std::string_view::npos) return std::nullopt;
      // Single quotes, and Kotlin strings without a template, are taken as written.
      if (quote == '\'' || inner.find('$') == std::string_view::npos) return std::string(inner);
      return interpolate(inner, depth);
    }
    if (auto name = variableName(trimmed)) return lookup(*name, depth);
    return std::nullopt;
  }

 private:
  // `name`, `ext.name`, `project.ext.name`, `extra["name"]`; a name of another file is no name here.
  static std::optional<std::string> variableName(std::string_view expression) {
    for (std::string_view prefix : {"project.ext.", "ext.", "project.extra.", "extra."})
      if (DomainText::startsWith(expression, prefix)) expression.remove_prefix(prefix.size());
    if (DomainText::startsWith(expression, "extra[\"") && expression.size() > 9 &&
        expression.substr(expression.size() - 2) == "\"]")
      expression = expression.substr(7, expression.size() - 9);
    if (expression.empty() || !(std::isalpha(static_cast<unsigned char>(expression[0])) || expression[0] == '_'))
      return std::nullopt;
    for (char c : expression)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return std::nullopt;
    return std::string(expression);
  }

  std::optional<std::string> lookup(const std::string& name, int depth) {
    auto found = definitions_.find(name);
    if (found == definitions_.end()) return std::nullopt;
    // The last assignment before the use is the one Gradle has run by then.
    const GradleDefinition* latest = nullptr;
    for (const GradleDefinition& definition : found->second)
      if (definition.at < useAt_ && (!latest || definition.at > latest->at)) latest = &definition;
    if (!latest) return std::nullopt;
    return evaluate(latest->value, depth + 1);
  }

  std::optional<std::string> interpolate(std::string_view inner, int depth) {
    std::string out;
    std::size_t i = 0;
    while (i < inner.size()) {
      // An escape is more than a simple string holds.
      if (inner[i] == '\\') return std::nullopt;
      if (inner[i] != '$') {
        out += inner[i++];
        continue;
      }
      std::string_view reference;
      if (i + 1 < inner.size() && inner[i + 1] == '{') {
        std::size_t close = inner.find('}', i + 2);
        if (close == std::string_view::npos) return std::nullopt;
        reference = inner.substr(i + 2, close - i - 2);
        i = close + 1;
      } else {
        // Kotlin's $name stops at a dot; Groovy's $name.other reads a property of name.
        std::size_t end = i + 1;
        while (end < inner.size() && (std::isalnum(static_cast<unsigned char>(inner[end])) || inner[end] == '_' ||
                                      (!kotlin_ && inner[end] == '.' && end + 1 < inner.size() &&
                                       (std::isalpha(static_cast<unsigned char>(inner[end + 1])) || inner[end + 1] == '_'))))
          ++end;
        reference = inner.substr(i + 1, end - i - 1);
        i = end;
      }
      auto value = evaluate(reference, depth + 1);
      if (!value) return std::nullopt;
      out += *value;
    }
    return out;
  }

  GradleDefinitions definitions_;
  std::size_t useAt_;
  bool kotlin_;
};

}  // namespace

GradleApplicationId GradleApplicationId::fromText(std::string_view text, std::string_view fileName) {
  auto assignment = ProjectReader::firstMatch(applicationIdAssignmentPattern(), text);
  if (!assignment) return {};
  std::string expression = DomainText::trimWhitespace(gradleCapture(*assignment, text, 1));
  if (auto id = GradleExpressionEvaluator(text, assignment->start(), DomainText::endsWith(fileName, ".kts")).evaluate(expression, 0); id && !id->empty())
    return {std::move(*id), std::nullopt};
  return {std::nullopt,
          DomainText::fill(TW_L("applicationId is set from %@, which is not a plain string defined earlier in %@",
                                "Android id: the expression, then the build file"),
                           {expression, std::string(fileName)})};
}

GradleApplicationId GradleApplicationId::read(const std::filesystem::path& project) {
  GradleApplicationId result;
  for (const char* file : {"android/app/build.gradle.kts", "android/app/build.gradle"}) {
    auto text = ProjectText::readText(project / file);
    if (!text) continue;
    GradleApplicationId fromFile = fromText(*text, file);
    if (fromFile.id) return fromFile;
    if (!result.unknownReason) result.unknownReason = fromFile.unknownReason;
  }
  return result;
}

}  // namespace tw
