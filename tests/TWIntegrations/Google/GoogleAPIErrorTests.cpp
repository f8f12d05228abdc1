#include "TWIntegrations/Google/GoogleAPIError.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(GoogleAPIErrorTests, ParsesBothShapes) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"({"error":{"code":403,"message":"The caller does not have permission","status":"PERMISSION_DENIED"}})",
       "PERMISSION_DENIED: The caller does not have permission"},
      {R"({"error":{"code":403,"message":"  Access Denied \n","errors":[{"reason":"forbidden","domain":"global"}]}})",
       "forbidden: Access Denied"},
      {R"({"error":{"code":400,"message":"Bad","errors":[{"domain":"global"}]}})", "Bad"},
      {R"({"error":{"code":400,"message":"Bad","errors":[{"reason":"r"},3]}})", "Bad"},
      {R"({"error":{"code":400,"message":"Bad","errors":[]}})", "Bad"},
      {R"({"error":{"code":500,"message":"   "}})", std::nullopt},
      {R"({"error":{"code":500}})", std::nullopt},
      {R"({"error":"invalid_grant"})", "invalid_grant"},
      {R"({"error":" invalid_grant "})", " invalid_grant "},
      {R"({"error":"invalid_grant","error_description":"Bad Request\n"})", "invalid_grant: Bad Request"},
      {"HTTP 400 " R"({"error":{"message":"m","status":"INVALID_ARGUMENT"}})", "INVALID_ARGUMENT: m"},
      {"<html><body>Service unavailable</body></html>", std::nullopt},
      {R"({"error":42})", std::nullopt},
      {R"({"message":"no error member"})", std::nullopt},
      {R"({"error":{"message":"m")", std::nullopt},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(GoogleAPIError::parse(body), expected) << body;
}

TEST(GoogleAPIErrorTests, MessageFallsBackToBodyPrefix) {
  EXPECT_EQ(GoogleAPIError::message(R"({"error":{"message":"m","status":"S"}})", 3), "S: m");
  EXPECT_EQ(GoogleAPIError::message("<html>busy</html>", 6), "<html>");
  EXPECT_EQ(GoogleAPIError::message("short", 100), "short");
  // Characters, not bytes: an accented letter and an emoji count one each.
  EXPECT_EQ(GoogleAPIError::message("e\xCC\x81\xF0\x9F\x91\x8D tail", 2), "e\xCC\x81\xF0\x9F\x91\x8D");
}

}  // namespace
}  // namespace tw
