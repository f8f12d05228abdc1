#pragma once
// What changed between neighbouring snapshots of a competitor's listing: a new version, a rating
// move, new release notes, new description words, a different number of screenshots. Pure.
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Competitors/CompetitorSnapshot.hpp"

namespace tw {

enum class CompetitorChangeType { newVersion, ratingDelta, releaseNotes, descriptionChanged, screenshotsChanged };
std::string_view toString(CompetitorChangeType type);

struct CompetitorChange {
  CompetitorStoreKind store = CompetitorStoreKind::apple;
  std::string id;
  std::string name;
  CompetitorChangeType changeType = CompetitorChangeType::newVersion;
  std::optional<std::string> fromValue;
  std::optional<std::string> toValue;
  std::optional<std::string> detectedAt;
  std::optional<std::string> summary;
  bool lowSignal = false;
  bool operator==(const CompetitorChange&) const = default;
  // Nine snake_case keys, absent values as null.
  JSONValue jsonValue() const;
};

namespace CompetitorAggregate {

std::vector<CompetitorChange> diff(CompetitorStoreKind store, const std::string& id, const std::string& name,
                                   const CompetitorSnapshot& older, const CompetitorSnapshot& newer);
// Every neighbouring pair whose newer snapshot was first seen strictly after `cutoff`.
std::vector<CompetitorChange> changes(CompetitorStoreKind store, const std::string& id, const std::string& name,
                                      const std::vector<CompetitorSnapshot>& history, const std::string& cutoff);
bool isLowSignal(const std::optional<std::string>& text);
std::string addedText(const std::optional<std::string>& older, const std::optional<std::string>& newer);
std::string ratingText(double value);

}  // namespace CompetitorAggregate
}  // namespace tw
