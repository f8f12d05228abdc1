#include "TWIntegrations/Google/GoogleResourceIDs.hpp"

#include "TWCore/Regex.hpp"

namespace tw {

namespace {

bool matchesWhole(const Regex& pattern, std::string_view text) {
  try {
    return pattern.matches(text);
  } catch (const RegexLimitError&) {
    return false;
  }
}

}  // namespace

bool GoogleResourceIDs::isProjectID(std::string_view id) {
  static const Regex pattern(R"(\A(?:[a-z0-9](?:[a-z0-9.-]{0,61}[a-z0-9])?:)?[a-z][-a-z0-9]{4,28}[a-z0-9]\z)");
  return matchesWhole(pattern, id);
}

bool GoogleResourceIDs::isDatasetID(std::string_view id) {
  static const Regex pattern(R"(\A[A-Za-z0-9_]{1,1024}\z)");
  return matchesWhole(pattern, id);
}

bool GoogleResourceIDs::isPropertyID(std::string_view id) {
  static const Regex pattern(R"(\A[0-9]{1,20}\z)");
  return matchesWhole(pattern, id);
}

}  // namespace tw
