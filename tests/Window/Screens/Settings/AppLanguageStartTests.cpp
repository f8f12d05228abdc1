// The stored interface language reaches the process before the window starts, and a restart
// that inherits the override still knows the system's own languages.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "Platform/UserDefaults.hpp"
#include "Tidewell/Window/Screens/Settings/AppLanguage.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class AppLanguageStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LANGUAGE", "LANG", "LC_ALL", "LC_MESSAGES", "TIDEWELL_SYSTEM_LANGUAGE"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    char pattern[] = "/tmp/tw-language-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    defaults_ = std::make_unique<UserDefaults>(dir_ / "defaults.json");
  }
  void TearDown() override {
    defaults_.reset();
    fs::remove_all(dir_);
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
    }
  }
  static std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  fs::path dir_;
  std::unique_ptr<UserDefaults> defaults_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(AppLanguageStartTest, TheStoredChoiceRunsTheWindowAndTheSystemsOwnLanguagesSurviveARestart) {
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::setenv("LANGUAGE", "ko:en", 1);
  AppLanguages::apply(AppLanguage::english, *defaults_);
  AppLanguages::applyStoredAtStart(*defaults_);
  EXPECT_EQ(env("LANGUAGE"), "en");
  EXPECT_EQ(AppLanguages::running(), AppLanguage::english);
  EXPECT_EQ(AppLanguages::systemLanguages(), (std::vector<std::string>{"ko", "en", "en_US.UTF-8"}))
      << "the system's preference, not the override";
  EXPECT_EQ(AppLanguages::resolved(AppLanguage::system, AppLanguages::systemLanguages()), AppLanguage::korean);

  // The restarted process inherits the override; a choice of the system's language undoes it.
  AppLanguages::apply(AppLanguage::system, *defaults_);
  AppLanguages::applyStoredAtStart(*defaults_);
  EXPECT_EQ(env("LANGUAGE"), "ko:en");

  ::unsetenv("LANGUAGE");
  ::unsetenv("TIDEWELL_SYSTEM_LANGUAGE");
  AppLanguages::apply(AppLanguage::korean, *defaults_);
  AppLanguages::applyStoredAtStart(*defaults_);
  EXPECT_EQ(env("LANGUAGE"), "ko");
  EXPECT_EQ(AppLanguages::systemLanguages(), std::vector<std::string>{"en_US.UTF-8"});
  AppLanguages::apply(AppLanguage::system, *defaults_);
  AppLanguages::applyStoredAtStart(*defaults_);
  EXPECT_EQ(env("LANGUAGE"), std::nullopt) << "a LANGUAGE the system never had is removed again";
}

}  // namespace
}  // namespace tw
