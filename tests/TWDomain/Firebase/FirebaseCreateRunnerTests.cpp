#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "TWDomain/Firebase/FirebaseCreateRunner.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "tests/support/FakeTransport.hpp"

namespace tw {
namespace {

// A Google that answers by method and address suffix; unlisted calls answer {}.
struct FirebaseCreateFixture : ::testing::Test {
  std::shared_ptr<testsupport::FakeTransport> transport = std::make_shared<testsupport::FakeTransport>();
  std::map<std::string, std::vector<HTTPResponse>> answers;  // "POST .../projects" -> answers in turn
  std::vector<double> sleeps;
  std::vector<std::string> lines;
  bool signedIn = true;

  FirebaseCreateFixture() {
    transport->setResponder([this](const HTTPRequest& request) -> testsupport::FakeTransport::Answer {
      for (auto& [key, queue] : answers) {
        const auto space = key.find(' ');
        const std::string method = key.substr(0, space);
        const std::string suffix = key.substr(space + 1);
        if (request.method != method || !request.url.ends_with(suffix) || queue.empty()) continue;
        HTTPResponse answer = queue.front();
        if (queue.size() > 1) queue.erase(queue.begin());
        return answer;
      }
      return HTTPResponse{200, "{}", {}};
    });
  }

  std::optional<std::string> run(FirebaseCreateRunner::Request request) {
    FirebaseCreateRunner::Deps deps;
    deps.loadUserADCToken = [this] {
      if (!signedIn) throw GoogleCredsError::userAdc("no credentials file");
      return std::string("user-token");
    };
    deps.client = std::make_shared<FirebaseProvisioningClient>(
        transport, [](double) {}, GoogleEndpoints::allAt("https://google.test", false), [] { return 0.0; });
    deps.sleep = [this](double seconds, std::stop_token) { sleeps.push_back(seconds); };
    deps.reauthCommand = [] { return std::string("gcloud auth application-default login"); };
    return FirebaseCreateRunner(std::move(deps)).run(request, [this](JobEvent event) {
      if (const auto* log = std::get_if<JobEvent::Log>(&event.value)) lines.push_back(log->line);
      if (const auto* status = std::get_if<JobEvent::Status>(&event.value)) lines.push_back("status " + status->phase);
      if (const auto* error = std::get_if<JobEvent::Error>(&event.value)) lines.push_back("error " + error->message);
      if (std::holds_alternative<JobEvent::Done>(event.value)) lines.push_back("done");
    });
  }
};

FirebaseCreateRunner::Request weatherRequest(bool analytics = false, std::optional<std::string> account = std::nullopt) {
  return {"weather-now-1", "Weather Now", "us-central", analytics, std::move(account)};
}

TEST_F(FirebaseCreateFixture, ProjectTakenByAnotherUserStopsAfterTheLinkAttempt) {
  answers["POST /v1/projects"] = {{409, R"({"error":{"code":409,"status":"ALREADY_EXISTS","message":"exists"}})", {}}};
  answers["GET /v1/projects/weather-now-1"] = {{403, R"({"error":{"code":403,"message":"denied"}})", {}}};
  EXPECT_EQ(run(weatherRequest()), std::nullopt);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "GCP project weather-now-1 already exists — linking to it.");
  EXPECT_EQ(lines.back().rfind("error Project ID 'weather-now-1' is already taken by another GCP user.", 0), 0u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "status enabling-firebase-api"), 0);
}

TEST_F(FirebaseCreateFixture, EnableRetriesPropagationErrorsAndAnalyticsFailureIsNotFatal) {
  const HTTPResponse forbidden{403, R"({"error":{"code":403,"message":"not yet"}})", {}};
  answers["POST /services/firebase.googleapis.com:enable"] = {forbidden, forbidden, forbidden, forbidden, forbidden,
                                                              {200, "{}", {}}};
  answers["POST /projects/weather-now-1:addFirebase"] = {{409, R"({"error":{"code":409,"message":"exists"}})", {}}};
  answers["POST /projects/weather-now-1:addGoogleAnalytics"] = {{400, R"({"error":{"code":400,"message":"bad account"}})", {}}};
  EXPECT_EQ(run(weatherRequest(true, "123")), "weather-now-1");
  EXPECT_EQ(sleeps, (std::vector<double>{3.0, 4.5, 6.75, 10.125, 15.1875}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "enable_service hit 403 (IAM propagation?) — retrying in 6.8s (3/6)"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Firebase was already enabled on this project — continuing"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Analytics link failed (non-fatal): bad request: bad account. Link manually at "
                      "https://console.firebase.google.com."),
            lines.end());
  const std::vector<std::string> tail(lines.end() - 4, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"  \u2022 GCP project weather-now-1 created", "  \u2022 firebase.googleapis.com enabled",
                                            "  \u2022 Firebase added", "done"}));
}

TEST_F(FirebaseCreateFixture, RefusalsBeforeAnyCall) {
  EXPECT_EQ(run(weatherRequest(true)), std::nullopt);
  EXPECT_EQ(lines, (std::vector<std::string>{"error GA4 setup requested but no Analytics account selected. Pick one or "
                                             "disable the GA4 toggle and try again."}));
  lines.clear();
  signedIn = false;
  run(weatherRequest());
  EXPECT_EQ(lines, (std::vector<std::string>{"error Google ADC missing or expired (no credentials file). Run `gcloud "
                                             "auth application-default login` and retry."}));
  const HTTPResponse forbidden{403, R"({"error":{"code":403,"message":"no"}})", {}};
  signedIn = true;
  lines.clear();
  answers["POST /services/firebase.googleapis.com:enable"] = {forbidden};
  run(weatherRequest());
  EXPECT_EQ(lines.back(), "error enabling firebase.googleapis.com — permission denied: no");
  EXPECT_EQ(sleeps.size(), 5u);
  EXPECT_TRUE(transport->requests().size() >= 7u);
}

}  // namespace
}  // namespace tw
