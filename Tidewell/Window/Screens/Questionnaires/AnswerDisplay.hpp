#pragma once
// How one answer of an answers file is shown in the section guide: the badge's summary and its
// full text, whether it still carries a review marker, the chips of structured values, the data
// types of the privacy forms, and the display names of purposes and age-rating frequencies.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "TWDomain/Questionnaires/SectionGuide.hpp"

namespace tw {

std::string answerSummary(const std::optional<OrderedJSON>& value, const std::optional<ChoiceRenderer>& renderChoice);
std::string answerFullText(const std::optional<OrderedJSON>& value);
bool containsReviewMarker(const std::optional<OrderedJSON>& value);
std::optional<std::vector<std::string>> chipLabels(const std::optional<OrderedJSON>& value);
std::string purposeDisplayName(const std::string& id);
std::string frequencyDisplayName(const std::string& value);
// The last non-empty segment of a dotted path.
std::string answerLeafKey(std::string_view path);

struct DataTypeRow {
  std::string type;
  std::vector<std::string> purposes;
  std::optional<bool> linked, tracked, shared, ephemeral, optional;
  bool operator==(const DataTypeRow&) const = default;
};
// The object elements with a string "type", in order.
std::vector<DataTypeRow> dataTypeRows(const OrderedJSON::Array& items);

}  // namespace tw
