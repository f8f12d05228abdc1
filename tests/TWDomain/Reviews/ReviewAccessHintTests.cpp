// Which fix hint a failed review fetch of either store gets.
#include <gtest/gtest.h>

#include "TWDomain/Reviews/ReviewAccessHint.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"

namespace tw {
namespace {

using HintStore = ReviewAccessHint::Store;

std::string hintOpening(const std::optional<std::string>& hint) { return hint ? hint->substr(0, 30) : "<none>"; }

TEST(ReviewAccessHintTest, AppStoreRulesInOrderIgnoringCase) {
  struct Case {
    const char* error;
    const char* opening;
  };
  const Case cases[] = {
      {"HTTP 401 Unauthorized", "Apple rejected the App Store C"},
      // The revoked key wins over a later agreement word.
      {"http 401: agreement missing", "Apple rejected the App Store C"},
      {"HTTP 403 REQUIRED_AGREEMENTS", "An Apple agreement has expired"},
      {"Agreement pending", "An Apple agreement has expired"},
      {"HTTP 403 Forbidden", "This App Store Connect key can"},
      {"the key does not have permission", "This App Store Connect key can"},
      {"Insufficient Permissions for this call", "This App Store Connect key can"},
      {"HTTP 500 Internal", "<none>"},
      {"", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(hintOpening(ReviewAccessHint::hint(c.error, HintStore::appStore)), c.opening) << c.error;
}

TEST(ReviewAccessHintTest, PlayPermissionGetsTheReviewHintOtherwiseTheGeneralPlayHint) {
  const auto denied = ReviewAccessHint::hint("HTTP 403 PERMISSION_DENIED", HintStore::play, std::string("com.example.a"));
  ASSERT_TRUE(denied);
  EXPECT_NE(denied->find("“View app information” and “Reply to reviews”"), std::string::npos);

  // A disabled API answers 403 too: the general hint says to turn it on.
  const std::string disabled = "HTTP 403 SERVICE_DISABLED: it has not been used in project 12";
  EXPECT_EQ(ReviewAccessHint::hint(disabled, HintStore::play), PlayErrorHint::hint(disabled, std::nullopt));

  // No permission phrase: the general Play hint for the same text and package, or none.
  EXPECT_EQ(ReviewAccessHint::hint("HTTP 404 package not found", HintStore::play, std::string("com.x")),
            PlayErrorHint::hint("HTTP 404 package not found", std::string("com.x")));
  EXPECT_NE(ReviewAccessHint::hint("HTTP 404 package not found", HintStore::play, std::string("com.x"))->find("com.x"),
            std::string::npos);
  EXPECT_FALSE(ReviewAccessHint::hint("HTTP 500 backend error", HintStore::play));
}

}  // namespace
}  // namespace tw
