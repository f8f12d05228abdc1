#include <gtest/gtest.h>

#include "TWDomain/Publishing/GitHubPagesPublisher.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::TempFolder;
using testsupport::writeText;

TEST(PageHTMLTests, SanitiserKeepsOnlyAllowedMarkup) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"<script>alert(1)</script>", "alert(1)"},
      {"<p>a<img src=x onerror=alert(1)>b</p>", "<p>ab</p>"},
      {"x<!-- one\ntwo -->y", "xy"},
      {"1 < 2 &amp; 3 > 2", "1 &lt; 2 &amp; 3 > 2"},
      {"<P class=\"big\">t</P>", "<p>t</p>"},
      {"<em>t</EM>", "<em>t</em>"},
      {"a<br/>b<hr>", "a<br />b<hr>"},
      {"<a href=\"https://x.org\" onclick=\"steal()\">l</a>",
       "<a href=\"https://x.org\" rel=\"noopener nofollow\">l</a>"},
      {"<a href=\"/p\" rel=\"me\">l</a>", "<a href=\"/p\" rel=\"me\">l</a>"},
      {"<a data-x=\"1\">l</a>", "<a rel=\"noopener nofollow\">l</a>"},
      {"<a href=\"JaVaScRiPt:alert(1)\">l</a>", "<a rel=\"noopener nofollow\">l</a>"},
      {"<a href='https://x.org'>l</a>", "<a rel=\"noopener nofollow\">l</a>"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(GitHubPagesPublisher::sanitizeHTML(input), expected) << input;
}

TEST(PageHTMLTests, HrefSchemesAreCheckedAfterDecoding) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"href=\"java&#x73;cript:alert(1)\"", false},
      {"href=\"javascript&colon;alert(1)\"", false},
      {"href=\"java script:x\"", false},
      {"href=\"java\tscript:x\"", false},
      {"href=\"data:text/html,x\"", false},
      {"href=\"/docs/a:b\"", true},
      {"href=\"#sec:1\"", true},
      {"href=\"mailto:me@example.com\"", true},
      {"href=\"policy.html\"", true},
      {"href=\"HTTPS://x.org\"", true},
      {"href=javascript:x", false},
  };
  for (const auto& [attribute, safe] : cases) EXPECT_EQ(GitHubPagesPublisher::isSafeHref(attribute), safe) << attribute;
  EXPECT_EQ(GitHubPagesPublisher::decodeCharacterReferences("&#97;&#x62;&AMP;&#xD800;&bogus;&"), "ab&&#xD800;&bogus;&");
}

TEST(PageHTMLTests, RecordedAppRootRoundTripsAndFallsBackToTheEarlierPrefix) {
  TempFolder folder;
  const std::string root = "/home/dev/a&b \"quoted\"";
  const std::filesystem::path page = folder / "page.html";
  writeText(page, GitHubPagesPublisher::policyPage("app", root, "https://x/apps/app/privacy-policy/", "App", "<p>x</p>"));
  EXPECT_EQ(GitHubPagesPublisher::recordedAppRoot(page), root);

  writeText(page, "<meta name=\"tovrik-app-root\" content=\"/old/root\">");
  EXPECT_EQ(GitHubPagesPublisher::recordedAppRoot(page), "/old/root");

  writeText(page, std::string(4000, ' ') + "<meta name=\"tidewell-app-root\" content=\"/late\">");
  EXPECT_EQ(GitHubPagesPublisher::recordedAppRoot(page), std::nullopt);
  EXPECT_EQ(GitHubPagesPublisher::recordedAppRoot(folder / "missing.html"), std::nullopt);
}

TEST(PageHTMLTests, IndexListsPolicyPagesByTheirTitles) {
  TempFolder folder;
  EXPECT_NE(GitHubPagesPublisher::appsIndexPage(folder.root()).find("<ul class=\"apps-index\">\n\n</ul>"),
            std::string::npos);
  writeText(folder / "apps/b/privacy-policy/index.html", "<title>Privacy Policy \u2014 A \u2014 Bee &amp; Co</title>");
  writeText(folder / "apps/a/privacy-policy/index.html", "<title>Privacy Policy \u2014 </title>");
  writeText(folder / "apps/c/index.html", "landing page only");
  EXPECT_EQ(GitHubPagesPublisher::appsIndexItems(folder.root()),
            "  <li><a href=\"/apps/a/privacy-policy/\"><strong>a</strong> <span class=\"path\">/apps/a/privacy-policy/"
            "</span></a></li>\n"
            "  <li><a href=\"/apps/b/privacy-policy/\"><strong>Bee &amp; Co</strong> <span class=\"path\">/apps/b/"
            "privacy-policy/</span></a></li>");
}

}  // namespace
}  // namespace tw
