#include "TWCore/TWError.hpp"

#include <gtest/gtest.h>

#include <clocale>

#include "TWCore/AppID.hpp"

using tw::AppID;
using tw::IntegrationGate;
using tw::TWError;

TEST(TWError, DescriptionsAreTheUserFacingTexts) {
  struct Case {
    TWError error;
    const char* text;
  };
  const Case cases[] = {
      {TWError::pathEscapes("path escapes allowed root"), "path escapes allowed root"},
      {TWError::invalidAppID("my.app"), "invalid app id: my.app"},
      {TWError::appNotFound("notes"), "app not found: notes"},
      {TWError::notConfigured("Set the key first"), "Set the key first"},
      {TWError::alreadyRunning(812), "Tidewell is already running (pid 812)"},
      {TWError::ioFailed("rename failed: Permission denied"), "rename failed: Permission denied"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.error.what(), c.text);
}

TEST(TWError, EqualityIsCaseAndPayload) {
  EXPECT_EQ(TWError::alreadyRunning(812), TWError::alreadyRunning(812));
  EXPECT_NE(TWError::alreadyRunning(812), TWError::alreadyRunning(813));
  EXPECT_NE(TWError::ioFailed("x"), TWError::notConfigured("x"));
  EXPECT_NE(TWError::appNotFound("a"), TWError::appNotFound("b"));
  EXPECT_EQ(TWError::alreadyRunning(812).pid(), 812);
  EXPECT_EQ(TWError::invalidAppID("x y").detail(), "x y");
  EXPECT_EQ(TWError::invalidAppID("x").kind(), TWError::Kind::invalidAppID);

  // Caught as std::exception, the text survives.
  try {
    throw TWError::alreadyRunning(7);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Tidewell is already running (pid 7)");
  }
}

TEST(TWError, IntegrationGateComparesCaseAndPayload) {
  EXPECT_EQ(IntegrationGate::needsReauth("expired"), IntegrationGate::needsReauth("expired"));
  EXPECT_NE(IntegrationGate::needsReauth("expired"), IntegrationGate::needsReauth("revoked"));
  EXPECT_NE(IntegrationGate::notConfigured("x"), IntegrationGate::needsApiEnabled("x"));
  EXPECT_EQ(IntegrationGate::needsBucketGrant(), IntegrationGate::needsBucketGrant());
  EXPECT_EQ(IntegrationGate::needsApiEnabled("https://console").payload(), "https://console");
}

TEST(AppID, ValidatesTheIdentifierAlphabetAndLength) {
  const std::string valid[] = {"__portfolio__", "my-app_2", "A", std::string(80, 'a')};
  for (const auto& id : valid) {
    EXPECT_TRUE(AppID::isValid(id)) << id;
    EXPECT_EQ(AppID::validate(id), id);
  }
  const std::string invalid[] = {"",    std::string(81, 'a'), "my.app", "my app", "../x", "app/1", "café",
                                 "a\n", std::string("a\0b", 3)};
  for (const auto& id : invalid) {
    EXPECT_FALSE(AppID::isValid(id)) << id;
    try {
      AppID::validate(id);
      ADD_FAILURE() << "accepted " << id;
    } catch (const TWError& e) {
      EXPECT_EQ(e, TWError::invalidAppID(id));
      EXPECT_EQ(e.description(), "invalid app id: " + id);
    }
  }
  EXPECT_EQ(AppID::portfolio, "__portfolio__");
}

TEST(TWError, ProcessIdsAreWrittenTheSameUnderAGermanLocale) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  EXPECT_STREQ(TWError::alreadyRunning(1234567).what(), "Tidewell is already running (pid 1234567)");
  std::setlocale(LC_ALL, saved.c_str());
}
