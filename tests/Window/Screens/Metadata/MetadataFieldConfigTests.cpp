// The two stores' field tables, their agreement with the listing store, and the store locale
// codes and names the tab offers.
#include <gtest/gtest.h>

#include "TWDomain/Metadata/MetadataFieldTables.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldConfig.hpp"
#include "Tidewell/Window/Screens/Metadata/StoreLocaleNames.hpp"

namespace tw {
namespace {

std::vector<std::string> keysOf(const std::vector<MetadataFieldConfig>& table) {
  std::vector<std::string> keys;
  for (const auto& row : table) keys.push_back(row.key);
  return keys;
}

TEST(MetadataFieldConfigTest, TablesListTheStoresFieldsInOrderWithTheStoresLimits) {
  EXPECT_EQ(keysOf(MetadataFieldConfig::fields(Platform::android)),
            (std::vector<std::string>{"title", "short", "full", "changelog"}));
  EXPECT_EQ(keysOf(MetadataFieldConfig::fields(Platform::ios)),
            (std::vector<std::string>{"name", "subtitle", "description", "keywords", "promotional_text",
                                      "release_notes", "support_url", "marketing_url"}));
  for (const Platform platform : {Platform::android, Platform::ios}) {
    for (const auto& row : MetadataFieldConfig::fields(platform)) {
      EXPECT_EQ(row.limit, MetadataStore::limit(row.key, platform)) << row.key;
      EXPECT_EQ(row.apiField, row.key);
      // Only the two URL fields have no AI generation.
      EXPECT_EQ(row.promptScope.has_value(), row.key != "support_url" && row.key != "marketing_url") << row.key;
    }
  }
  EXPECT_EQ(MetadataFieldConfig::copyright().limit, MetadataFieldTables::iosGlobalLimits().at("copyright"));
}

TEST(MetadataFieldConfigTest, HeadingsNameTheFieldOrFallBackToTheFile) {
  EXPECT_EQ(MetadataFieldConfig::appStoreFields()[0].displayName(), "App name");
  EXPECT_EQ(MetadataFieldConfig::appStoreFields()[1].displayName(), "Subtitle");
  EXPECT_EQ(MetadataFieldConfig::playFields()[3].displayName(), "What's new");
  MetadataFieldConfig unknown{"video", "video.txt", "", 1, "video", std::nullopt, 200};
  EXPECT_EQ(unknown.displayName(), "video.txt");
  EXPECT_EQ(metadataEditKey(Platform::ios, "pt-BR", "name"), "ios-pt-BR-name");
}

TEST(MetadataFieldConfigTest, StoreLocaleCodesAndNames) {
  const auto ios = storeLocaleCodes(Platform::ios);
  EXPECT_EQ(ios.size(), 39u);
  EXPECT_EQ(ios.front(), "ar-SA");
  const auto android = storeLocaleCodes(Platform::android);
  EXPECT_EQ(android.size(), 43u);
  // Character-code order: es-419 before es-ES.
  const auto at = [&](const char* code) { return std::find(android.begin(), android.end(), code) - android.begin(); };
  EXPECT_LT(at("es-419"), at("es-ES"));
  EXPECT_EQ(storeLocaleNames().size(), 47u);
  EXPECT_EQ(storeLocaleName("ko-KR"), "Korean (Play)");
  EXPECT_EQ(storeLocaleName("ko"), "Korean");
  EXPECT_EQ(storeLocaleName("de"), std::nullopt);  // no fallback to a language part
}

}  // namespace
}  // namespace tw
