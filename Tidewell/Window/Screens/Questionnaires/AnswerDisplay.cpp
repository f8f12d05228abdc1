#include "Tidewell/Window/Screens/Questionnaires/AnswerDisplay.hpp"

#include <charconv>
#include <cmath>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/TextGraphemes.hpp"

namespace tw {

namespace {

std::string scalarText(const OrderedJSON& value) {
  if (const auto number = value.intValue()) return std::to_string(*number);
  if (const auto real = value.doubleValue()) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *real);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (std::isfinite(*real) && text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
  }
  if (const auto flag = value.boolValue()) return *flag ? "true" : "false";
  return {};
}

bool unset(const std::optional<OrderedJSON>& value) { return !value || value->isNull(); }

}  // namespace

std::string answerSummary(const std::optional<OrderedJSON>& value, const std::optional<ChoiceRenderer>& renderChoice) {
  if (unset(value)) return localized("(unset)");
  if (renderChoice) {
    if (value->stringValue()) return "\u2014";
    if (const auto flag = value->boolValue()) {
      if (renderChoice->kind == ChoiceRenderer::Kind::yesNo) return localized(*flag ? "Yes" : "No");
      return *flag ? renderChoice->trueLabel : renderChoice->falseLabel;
    }
  }
  if (const auto* pairs = value->objectPairs()) {
    return localizedFormat(pairs->size() == 1 ? "{ %lld key }" : "{ %lld keys }",
                           {static_cast<long long>(pairs->size())});
  }
  if (const auto* items = value->arrayValue()) {
    if (items->empty()) return localized("[ ] empty");
    return localizedFormat(items->size() == 1 ? "[ %lld item ]" : "[ %lld items ]",
                           {static_cast<long long>(items->size())});
  }
  if (const auto* text = value->stringValue()) {
    const auto characters = splitGraphemes(*text, false);
    if (characters.size() <= 40) return *text;
    std::string cut;
    for (std::size_t i = 0; i < 38; ++i) cut += characters[i];
    return cut + "\u2026";
  }
  return scalarText(*value);
}

std::string answerFullText(const std::optional<OrderedJSON>& value) {
  if (unset(value)) return localized("(unset)");
  if (value->objectPairs() || value->arrayValue()) return value->prettyText();
  if (const auto* text = value->stringValue()) return *text;
  return scalarText(*value);
}

bool containsReviewMarker(const std::optional<OrderedJSON>& value) {
  if (!value) return false;
  if (const auto* text = value->stringValue()) return text->starts_with("__REVIEW__");
  if (const auto* items = value->arrayValue()) {
    if (items->empty()) return true;
    for (const auto& item : *items) {
      if (containsReviewMarker(item)) return true;
    }
    return false;
  }
  if (const auto* pairs = value->objectPairs()) {
    for (const auto& [key, member] : *pairs) {
      if (containsReviewMarker(member)) return true;
    }
  }
  return false;
}

std::optional<std::vector<std::string>> chipLabels(const std::optional<OrderedJSON>& value) {
  if (!value) return std::nullopt;
  std::vector<std::string> labels;
  if (const auto* pairs = value->objectPairs()) {
    for (const auto& [key, member] : *pairs) labels.push_back(key);
    return labels;
  }
  const auto* items = value->arrayValue();
  if (!items) return std::nullopt;
  for (const auto& item : *items) {
    if (const auto* text = item.stringValue()) {
      labels.push_back(*text);
    } else if (item.isNull()) {
      labels.push_back("\u2014");
    } else if (item.arrayValue()) {
      labels.push_back("[\u2026]");
    } else if (const auto* pairs = item.objectPairs()) {
      std::optional<std::string> label;
      for (const char* key : {"type", "name", "id", "category", "label", "key"}) {
        const auto* member = item.value(key);
        if (member && member->stringValue() && !member->stringValue()->empty()) {
          label = *member->stringValue();
          break;
        }
      }
      if (!label) {
        if (pairs->empty()) {
          label = "{}";
        } else {
          std::string keys;
          for (std::size_t i = 0; i < std::min<std::size_t>(3, pairs->size()); ++i) {
            keys += (i ? ", " : "") + (*pairs)[i].first;
          }
          label = keys + (pairs->size() > 3 ? ", \u2026" : "");
        }
      }
      labels.push_back(*label);
    } else {
      labels.push_back(scalarText(item));
    }
  }
  return labels;
}

std::string purposeDisplayName(const std::string& id) {
  const auto& labels = purposeLabels();
  if (const auto found = labels.find(id); found != labels.end()) return found->second;
  std::string shown;
  std::size_t start = 0;
  while (start <= id.size()) {
    const std::size_t end = std::min(id.find('_', start), id.size());
    std::string part = id.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    for (auto& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    shown += (shown.empty() ? "" : " ") + part;
  }
  return shown;
}

std::string frequencyDisplayName(const std::string& value) {
  for (const char* word : {"none", "infrequent", "frequent"}) {
    if (value == word) return TW_L(word, "Age rating frequency option");
  }
  return value;
}

std::string answerLeafKey(std::string_view path) {
  std::string leaf;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('.', start), path.size());
    if (end > start) leaf = std::string(path.substr(start, end - start));
    start = end + 1;
  }
  return leaf;
}

std::vector<DataTypeRow> dataTypeRows(const OrderedJSON::Array& items) {
  std::vector<DataTypeRow> rows;
  auto flag = [](const OrderedJSON& item, const char* key) -> std::optional<bool> {
    const auto* member = item.value(key);
    return member ? member->boolValue() : std::nullopt;
  };
  for (const auto& item : items) {
    const auto* type = item.value("type");
    if (!item.objectPairs() || !type || !type->stringValue()) continue;
    DataTypeRow row;
    row.type = *type->stringValue();
    if (const auto* purposes = item.value("purposes"); purposes && purposes->arrayValue()) {
      for (const auto& purpose : *purposes->arrayValue()) {
        if (purpose.stringValue()) row.purposes.push_back(*purpose.stringValue());
      }
    }
    row.linked = flag(item, "linked_to_user");
    row.tracked = flag(item, "used_to_track");
    row.shared = flag(item, "shared");
    row.ephemeral = flag(item, "ephemeral");
    row.optional = flag(item, "optional");
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tw
