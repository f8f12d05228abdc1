#pragma once
// The listing fields the Metadata tab edits, per store: their key, file, hint, editor height,
// the name a store pull reports them under, whether an agent can write them, and their limit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw {

struct MetadataFieldConfig {
  std::string key;
  std::string label;     // the file, relative to the locale folder
  std::string sublabel;  // a one-line hint under the heading
  int rows = 1;
  std::string apiField;
  std::optional<std::string> promptScope;  // none: no AI generation
  std::int64_t limit = 0;

  bool operator==(const MetadataFieldConfig&) const = default;

  // The heading's title; the label for a key it does not know.
  std::string displayName() const;

  static const std::vector<MetadataFieldConfig>& playFields();
  static const std::vector<MetadataFieldConfig>& appStoreFields();
  static const std::vector<MetadataFieldConfig>& fields(Platform platform);
  static const MetadataFieldConfig& copyright();
  // Fields edited in a fixed-pitch font.
  static bool monospaced(const std::string& key);
};

// The word that names a platform in edit keys, lock files and generation keys.
std::string platformWord(Platform platform);
// platform word + "-" + locale + "-" + field key.
std::string metadataEditKey(Platform platform, const std::string& locale, const std::string& field);

}  // namespace tw
