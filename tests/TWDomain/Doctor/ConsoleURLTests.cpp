#include <gtest/gtest.h>

#include "TWDomain/Doctor/ConsoleURL.hpp"

namespace tw {
namespace {

TEST(ConsoleURLTest, TheAccountIsAddedEncodedSoItCannotChangeTheLink) {
  struct Case {
    std::string url;
    std::optional<std::string> account;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"https://console.firebase.google.com/", std::string("dev@example.com"),
       "https://console.firebase.google.com/?authuser=dev@example.com"},
      {"https://console.cloud.google.com/apis?project=p", std::string("a+b c@x.io"),
       "https://console.cloud.google.com/apis?project=p&authuser=a%2Bb%20c@x.io"},
      {"https://x.test/", std::string("jos\xC3\xA9@x.io"), "https://x.test/?authuser=jos\xC3\xA9@x.io"},
      {"https://x.test/", std::string("me&next=evil#frag"), "https://x.test/?authuser=me%26next%3Devil%23frag"},
      {"https://x.test/", std::string("bad\xFFutf"), "https://x.test/?authuser=bad%FFutf"},
      {"https://x.test/", std::string(""), "https://x.test/"},
      {"https://x.test/", std::nullopt, "https://x.test/"},
      {"", std::string("dev@example.com"), ""},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(ConsoleURL::withAuthUser(testCase.url, testCase.account), testCase.expected) << testCase.expected;
  }
}

}  // namespace
}  // namespace tw
