#include "Tidewell/Window/Screens/StoreSetup/AdUnitRow.hpp"

#include <cstdio>
#include <random>

namespace tw {
namespace {

// Upper-case hexadecimal in groups of 8, 4, 4, 4 and 12: the standard text form of a random UUID.
std::string randomID() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  const auto high = generator();
  const auto low = generator();
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>((high & 0x0FFF) | 0x4000),
                static_cast<unsigned>(((low >> 48) & 0x3FFF) | 0x8000),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return text;
}

std::string quotedNote(const std::string& text) {
  std::string note;
  for (char character : text) note += character == '"' ? '\'' : character;
  return "\"" + note + "\"";
}

std::string orSkip(const std::string& value) {
  const auto clean = AdmobAnswers::trimmed(value);
  return clean.empty() ? "(skip)" : clean;
}

std::string unitsSection(const std::vector<AdUnitRow>& rows, bool placementCounts) {
  std::string section;
  for (const auto& row : rows) {
    if (row.format.empty()) continue;
    const bool filled = !AdmobAnswers::trimmed(row.android).empty() || !AdmobAnswers::trimmed(row.ios).empty() ||
                        (placementCounts && !AdmobAnswers::trimmed(row.placement).empty());
    if (filled) section += "\n" + row.contextLine();
  }
  return section.empty() ? "ad_units: (skip — let the skill ask)" : "ad_units:" + section;
}

}  // namespace

const std::vector<std::string>& AdUnitRow::formats() {
  static const std::vector<std::string> keys{"banner", "interstitial", "rewarded", "rewarded_interstitial", "app_open",
                                             "native"};
  return keys;
}

AdUnitRow AdUnitRow::make() {
  AdUnitRow row;
  row.id = randomID();
  return row;
}

AdUnitRow AdUnitRow::fromPrefill(const SkillPrefill::AdUnitFormRow& detected) {
  AdUnitRow row = make();
  row.format = detected.format.value_or("banner");
  row.android = detected.android;
  row.androidReadOnly = detected.androidReadOnly;
  row.ios = detected.ios;
  row.placement = detected.placement;
  return row;
}

std::string AdUnitRow::contextLine() const {
  std::string line = "  - format=" + format;
  if (const auto value = AdmobAnswers::trimmed(android); !value.empty()) line += " android=" + value;
  if (const auto value = AdmobAnswers::trimmed(ios); !value.empty()) line += " ios=" + value;
  if (const auto value = AdmobAnswers::trimmed(placement); !value.empty()) line += " placement=" + quotedNote(value);
  return line;
}

namespace AdmobAnswers {

// Whitespace and line breaks at both ends, Unicode's included (no-break and ideographic spaces).
std::string trimmed(const std::string& text) {
  static const char* const spaces[] = {" ", "\t", "\n", "\r", "\v", "\f", "\xC2\xA0", "\xC2\x85", "\xE2\x80\xA8",
                                       "\xE2\x80\xA9", "\xE3\x80\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
                                       "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
                                       "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F"};
  std::size_t begin = 0;
  std::size_t end = text.size();
  for (bool moved = true; moved && begin < end;) {
    moved = false;
    for (const char* space : spaces) {
      const std::string_view mark(space);
      if (text.compare(begin, mark.size(), mark) == 0 && begin + mark.size() <= end) {
        begin += mark.size();
        moved = true;
      }
    }
  }
  for (bool moved = true; moved && begin < end;) {
    moved = false;
    for (const char* space : spaces) {
      const std::string_view mark(space);
      if (end - begin >= mark.size() && text.compare(end - mark.size(), mark.size(), mark) == 0) {
        end -= mark.size();
        moved = true;
      }
    }
  }
  return text.substr(begin, end - begin);
}

std::string fullBlock(const std::string& androidAppId, const std::string& iosAppId, bool useTestIds,
                      const std::vector<AdUnitRow>& rows) {
  return "android_admob_app_id: " + orSkip(androidAppId) + "\nios_admob_app_id: " + orSkip(iosAppId) +
         "\nuse_test_ids_in_debug: " + (useTestIds ? "yes" : "no") + "\n" + unitsSection(rows, true);
}

std::string iosBlock(const std::string& iosAppId, const std::string& att, const std::vector<AdUnitRow>& rows) {
  return "ios_admob_app_id: " + orSkip(iosAppId) + "\natt_usage_description: " + quotedNote(trimmed(att)) + "\n" +
         unitsSection(rows, false);
}

}  // namespace AdmobAnswers
}  // namespace tw
