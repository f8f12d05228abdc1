#pragma once
#include <string_view>

namespace tw {

// Shapes of the Google resource ids that go into request paths and headers. Anything else is
// refused before a request is formed, so an id can never move a request to another resource.
struct GoogleResourceIDs {
  GoogleResourceIDs() = delete;

  // A Cloud project id: 6 to 30 lower-case letters, digits and hyphens, starting with a letter
  // and not ending with a hyphen; the older domain-scoped form "example.com:my-project" too.
  static bool isProjectID(std::string_view id);
  // A BigQuery dataset id: 1 to 1024 letters, digits and underscores.
  static bool isDatasetID(std::string_view id);
  // A Google Analytics 4 property id: decimal digits.
  static bool isPropertyID(std::string_view id);
};

}  // namespace tw
