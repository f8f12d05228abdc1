#include <gtest/gtest.h>

#include "TWDomain/Handoffs/QuestionnaireFillPrompt.hpp"

namespace tw {
namespace {

TEST(QuestionnaireFillPrompt, NamesTheStoreSkillAndSectionsAndNeverSubmits) {
  EXPECT_EQ(QuestionnaireFillPrompt::build("/p/tides", "ios", "/p/tides/ios-answers.json", "Tides", "me@example.com"),
            "You're picking up where Tidewell left off — a Flutter app's questionnaires are ready to push into App "
            "Store Connect.\n"
            "\n"
            "App: Tides\n"
            "Project root: /p/tides\n"
            "Platform: ios\n"
            "Answers file: /p/tides/ios-answers.json\n"
            "\n"
            "Use the kel-asc-questionnaires-browser skill to fill every one of the 4 sections and click Save (draft) "
            "on each. NEVER click \"Submit for review\" — leave that for me to click manually after I review each "
            "section in the browser.\n");
  EXPECT_EQ(QuestionnaireFillPrompt::build("/p/tides", "android", "/p/tides/answers.json", "Tides", " me@example.com\n"),
            "You're picking up where Tidewell left off — a Flutter app's questionnaires are ready to push into Google "
            "Play Console.\n"
            "\n"
            "App: Tides\n"
            "Project root: /p/tides\n"
            "Platform: android\n"
            "Answers file: /p/tides/answers.json\n"
            "Preferred Google account: me@example.com\n"
            "\n"
            "Use the kel-play-questionnaires-browser skill to fill every one of the 8 sections and click Save (draft) "
            "on each. NEVER click \"Submit for review\" — leave that for me to click manually after I review each "
            "section in the browser.\n");
}

TEST(QuestionnaireFillPrompt, OnlyExactlyIosChoosesAppStoreConnect) {
  for (const char* platform : {"iOS", ""}) {
    const std::string prompt = QuestionnaireFillPrompt::build("/p", platform, "/p/a.json", "A", std::nullopt);
    EXPECT_NE(prompt.find("kel-play-questionnaires-browser skill to fill every one of the 8 sections"),
              std::string::npos);
    EXPECT_NE(prompt.find("\nPlatform: " + std::string(platform) + "\n"), std::string::npos);
  }
  EXPECT_NE(QuestionnaireFillPrompt::build("/p", "android", "/p/a.json", "A", "  \n")
                .find("Answers file: /p/a.json\n\nUse the "),
            std::string::npos);
}

}  // namespace
}  // namespace tw
