#include "TWCore/SecretsRedactor.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace tw {
namespace {

struct RedactCase {
  const char* name;
  std::string input;
  std::string expected;
};

const std::string alnum36 = "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8";

std::vector<RedactCase> redactCases() {
  return {
      {"plain text", "BUILD SUCCESSFUL in 42s", "BUILD SUCCESSFUL in 42s"},
      {"json token any case", R"({"Refresh_Token": "1//abc", "x": 1})", R"({"Refresh_Token": "[REDACTED]", "x": 1})"},
      {"json api key", R"({"api-key":"k1", "API_KEY": "k2", "apikey" : "k3"})",
       R"({"api-key":"[REDACTED]", "API_KEY": "[REDACTED]", "apikey" : "[REDACTED]"})"},
      {"service account key", R"({"private_key": "-----BEGIN stuff", "type": "service_account"})",
       R"({"private_key": "[REDACTED]", "type": "service_account"})"},
      {"assignment with colon", "client_secret: s3cr3t&next=1", "client_secret=[REDACTED]&next=1"},
      {"assignment stops at comma", "ACCESS_TOKEN = abc,def", "ACCESS_TOKEN=[REDACTED],def"},
      {"password arrow", R"(db_password => "hunter 2")", "db_password=[REDACTED]"},
      {"password colon unquoted", "KEYSTORE_PASSWORD: hunter2 more", "KEYSTORE_PASSWORD=[REDACTED] more"},
      {"password quoted after space", "storePassword 'abc def'", "storePassword [REDACTED]"},
      {"password in a sentence", "Enter your password now", "Enter your password now"},
      {"password field named in its own message", "storePassword: storePassword must be at least 6 characters",
       "storePassword: storePassword must be at least 6 characters"},
      {"password that starts with its field's name", "storePassword: storePassword1 x", "storePassword=[REDACTED] x"},
      {"json password loses its quote", R"({"password": "x"})", R"({"password=[REDACTED]})"},
      {"keytool options", "keytool -genkey -storepass hunter2 -keypass:secret -alias up",
       "keytool -genkey -storepass [REDACTED] -keypass [REDACTED] -alias up"},
      {"url password", "git clone https://user:pa55@host/repo.git", "git clone https://user:[REDACTED]@host/repo.git"},
      {"url token user", "https://abcdefghijklmnopqrstuvwxyz@host/x", "https://[REDACTED]@host/x"},
      {"url without at sign", "Downloading https://services.gradle.org/distributions/gradle-8.3-all.zip",
       "Downloading https://services.gradle.org/distributions/gradle-8.3-all.zip"},
      {"bearer", "Authorization: Bearer abc.def-ghi_j", "Authorization: Bearer [REDACTED]"},
      {"lower-case bearer", "bearer abc.def", "bearer abc.def"},
      {"github classic", "token ghp_" + alnum36 + " end", "token ghp_[REDACTED] end"},
      {"github classic too short", "ghp_abc", "ghp_abc"},
      {"github classic needs a word boundary", "xghp_" + alnum36, "xghp_" + alnum36},
      {"github fine-grained", "github_pat_11ABCDEFG_" + alnum36, "github_pat_[REDACTED]"},
      {"github other", "GH_TOKEN=ghs_" + alnum36, "GH_TOKEN=gh?_[REDACTED]"},
      {"gitlab", "glpat-abcdefghij-klmnopqrst", "glpat-[REDACTED]"},
      {"google access token", "tokenya29.a0AfH6SM-x_y", "tokenya29.[REDACTED]"},
      {"google api key", "key=AIzaSyA-1234567890abcdefghij", "key=AIza[REDACTED]"},
      {"google client secret", "GOCSPX-abc_DEF-123", "GOCSPX-[REDACTED]"},
      {"aws key without boundary", "xAKIAIOSFODNN7EXAMPLE1", "xAKIA[REDACTED]1"},
      {"non-ascii text keeps case-insensitive rules", "clé: {\"ACCESS_TOKEN\": \"v\"} ✓",
       "clé: {\"ACCESS_TOKEN\": \"[REDACTED]\"} ✓"},
      {"pem block", "before\n-----BEGIN RSA PRIVATE KEY-----\nMIIE\nabc\n-----END RSA PRIVATE KEY-----\nafter",
       "before\n[REDACTED_PRIVATE_KEY]\nafter"},
      {"pem block without a label", "a -----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY----- b",
       "a [REDACTED_PRIVATE_KEY] b"},
      {"pgp block", "-----BEGIN PGP PRIVATE KEY BLOCK-----\nx\n-----END PGP PRIVATE KEY BLOCK-----",
       "[REDACTED_PRIVATE_KEY]"},
      {"certificate untouched", "-----BEGIN CERTIFICATE-----\nMII\n-----END CERTIFICATE-----",
       "-----BEGIN CERTIFICATE-----\nMII\n-----END CERTIFICATE-----"},
      {"invalid utf-8 is masked whole", "password=abc \xff\xfe tail", std::string(SecretsRedactor::unscannableText)},
      {"truncated utf-8 is masked whole", "ghp_" + alnum36 + "\xe2\x9c", std::string(SecretsRedactor::unscannableText)},
  };
}

TEST(SecretsRedactorTests, RedactsEachKindOfSecret) {
  for (const auto& c : redactCases()) {
    EXPECT_EQ(SecretsRedactor::redact(c.input), c.expected) << c.name;
  }
}

// The one-pass pre-check must never change a result: compare with the plain rule loop.
TEST(SecretsRedactorTests, FastPathAgreesWithTheRuleLoop) {
  const std::vector<std::string> pieces = {
      "password", "Password=", " ", "\"", "'", ":", "=", "://", "@", "user", "ghp_", "gho_", alnum36,
      "-----BEGIN ", "PRIVATE KEY", "-----", "-----END ", "\n", "access_token", "\"api_key\"", "Bearer ",
      "AKIA", "IOSFODNN7EXAMPLE", "ya29.", "AIza", "GOCSPX-", "glpat-", "-storepass", "é", "K", "\u212A",
      "refresh_token", "client_secret", "\"private_key\"", "github_pat_", ",", "&", "x"};
  std::mt19937 random(1234);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 24);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    ASSERT_EQ(SecretsRedactor::redact(text), SecretsRedactor::applyRules(text, SecretsRedactor::rules())) << text;
  }
}

TEST(SecretsRedactorTests, PrefiltersAndLowerCasing) {
  SecretsRedactor::Prefilter filter{{{"abc", "xyz"}, {"@"}}, false};
  EXPECT_TRUE(filter.matches("1xyz@"));
  EXPECT_FALSE(filter.matches("xyz only"));
  EXPECT_FALSE(filter.matches("ABC@"));
  EXPECT_TRUE(SecretsRedactor::Prefilter{}.matches(""));

  EXPECT_EQ(SecretsRedactor::asciiLowercased("AbC-Z@["), "abc-z@[");
  EXPECT_EQ(SecretsRedactor::asciiLowercased("caf\xc3\xa9"), std::nullopt);

  // A failing prefilter skips the rule: its expression would have matched.
  std::vector<SecretsRedactor::Rule> rules;
  rules.emplace_back("x+", "Y", false, std::vector<std::vector<std::string>>{{"zzz"}});
  EXPECT_EQ(SecretsRedactor::applyRules("xxx", rules), "xxx");
  rules.emplace_back("x+", "Y", false, std::nullopt);
  EXPECT_EQ(SecretsRedactor::applyRules("xxx", rules), "Y");

  EXPECT_THROW(SecretsRedactor::Rule("(", "", false, std::nullopt), std::logic_error);
  EXPECT_THROW(SecretsRedactor::Rule("a", "", true, std::vector<std::vector<std::string>>{{"Abc"}}), std::logic_error);
  EXPECT_THROW(SecretsRedactor::Rule("a", "", false, std::vector<std::vector<std::string>>{{""}}), std::logic_error);
}

TEST(SecretsRedactorTests, MatchLimitMasksTheWholeText) {
  Regex::Options tight;
  tight.matchLimit = 50;
  auto regex = std::make_shared<const Regex>("(a|aa)+$", tight);
  std::vector<SecretsRedactor::Rule> rules;
  rules.emplace_back(regex, "[X]", std::nullopt);
  EXPECT_EQ(SecretsRedactor::applyRules(std::string(40, 'a') + "! secret", rules), SecretsRedactor::unscannableText);
  EXPECT_EQ(SecretsRedactor::applyRules("b aa", rules), "b [X]");
}

TEST(SecretsRedactorTests, LongOrdinaryTextStaysWithinTheLimits) {
  // Many candidate starts for the password rules, no match: must not be taken for a runaway.
  std::string text;
  while (text.size() < 3'000'000) text += "word_with_password_in_it another_password_word ";
  EXPECT_EQ(SecretsRedactor::redact(text), text);
}

TEST(SecretsRedactorTests, RedactForLogElidesTheMiddleOfHugeTexts) {
  std::string big(2 * 1024 * 1024, 'a');
  std::string elided = SecretsRedactor::redactForLog(big, 8192);
  std::string expected = std::string(8192, 'a') + "\n\u2026[2080768 characters elided]\u2026\n" + std::string(8192, 'a');
  EXPECT_EQ(elided, expected);

  std::string exact(SecretsRedactor::logLimitBytes, 'b');
  EXPECT_EQ(SecretsRedactor::redactForLog(exact, 8192), exact);

  // Both ends are redacted; characters are counted as the user sees them.
  std::string mixed = "ghp_" + alnum36 + " " + std::string(2'000'000, 'x') + "é\r\n" + "Bearer abc";
  std::string out = SecretsRedactor::redactForLog(mixed, 50);
  EXPECT_EQ(out.substr(0, 15), "ghp_[REDACTED] ");
  EXPECT_NE(out.find("[1999953 characters elided]"), std::string::npos) << out.substr(0, 80);
  EXPECT_EQ(out.substr(out.size() - 17), "Bearer [REDACTED]");
}

TEST(SecretsRedactorTests, StreamRedactorHidesMultiLineKeys) {
  SecretsRedactor::StreamRedactor stream;
  std::vector<std::optional<std::string>> out;
  for (const char* line : {"Signing with key:", "-----BEGIN OPENSSH PRIVATE KEY-----", "b3BlbnNzaC1rZXktdjEAAAA",
                           "-----END OPENSSH PRIVATE KEY-----", "password: hunter2"}) {
    out.push_back(stream.redactLine(line));
  }
  std::vector<std::optional<std::string>> expected = {"Signing with key:", "[REDACTED_PRIVATE_KEY]", std::nullopt,
                                                      std::nullopt, "password=[REDACTED]"};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(stream, SecretsRedactor::StreamRedactor{});

  EXPECT_EQ(stream.redactLine("x -----BEGIN PRIVATE KEY-----abc-----END PRIVATE KEY----- y"),
            "x [REDACTED_PRIVATE_KEY] y");
  EXPECT_EQ(stream.redactLine("-----BEGIN CERTIFICATE-----"), "-----BEGIN CERTIFICATE-----");
  EXPECT_FALSE(stream.insideKeyBlock);
}

TEST(SecretsRedactorTests, StreamRedactorResumesAfterAMissingEndMarker) {
  SecretsRedactor::StreamRedactor stream;
  EXPECT_EQ(stream.redactLine("-----BEGIN RSA PRIVATE KEY-----"), "[REDACTED_PRIVATE_KEY]");
  int dropped = 0;
  std::vector<std::string> emitted;
  for (int i = 1; i <= 600; ++i) {
    auto line = stream.redactLine("line " + std::to_string(i) + " token=Bearer abc");
    if (line) emitted.push_back(*line);
    else ++dropped;
  }
  EXPECT_EQ(dropped, 512);
  ASSERT_EQ(emitted.size(), 88u);
  EXPECT_EQ(emitted[0], "[REDACTED_PRIVATE_KEY: no END marker after 512 lines \u2014 resuming output]");
  EXPECT_EQ(emitted[1], "line 514 token=Bearer [REDACTED]");
  EXPECT_FALSE(stream.insideKeyBlock);
}

TEST(SecretsRedactorTests, ConcurrentUseSharesOneRuleList) {
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) results[t] = SecretsRedactor::redact("Bearer tok" + std::to_string(i));
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& r : results) EXPECT_EQ(r, "Bearer [REDACTED]");
}

}  // namespace
}  // namespace tw
