#pragma once
#include <string>
#include <vector>

#include "TWDomain/Handoffs/SkillPrefill.hpp"

namespace tw {

// One ad unit of the AdMob sheets: a format and, optionally, its Android and iOS unit ids and a
// note on where it shows. A detected Android id is read-only.
struct AdUnitRow {
  std::string id;  // random, for the row's identifiers while the sheet is open
  std::string format = "banner";
  std::string android;
  bool androidReadOnly = false;
  std::string ios;
  std::string placement;
  bool operator==(const AdUnitRow&) const = default;

  // The format keys the picker offers, in order.
  static const std::vector<std::string>& formats();
  // A new row with a fresh id: "banner" and nothing else.
  static AdUnitRow make();
  static AdUnitRow fromPrefill(const SkillPrefill::AdUnitFormRow& detected);
  // The row's line of an answers block: "  - format=<format>" then the non-blank, trimmed ids and
  // the placement note in double quotes (its own double quotes turned into apostrophes).
  std::string contextLine() const;
};

// The answers blocks the AdMob skills receive as the user's authoritative answers.
namespace AdmobAnswers {

std::string trimmed(const std::string& text);
std::string fullBlock(const std::string& androidAppId, const std::string& iosAppId, bool useTestIds,
                      const std::vector<AdUnitRow>& rows);
std::string iosBlock(const std::string& iosAppId, const std::string& att, const std::vector<AdUnitRow>& rows);

}  // namespace AdmobAnswers
}  // namespace tw
