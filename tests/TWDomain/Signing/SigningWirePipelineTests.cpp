// The wire pipelines with dependencies that record their calls, and the agent error mapping.
#include <gtest/gtest.h>

#include "TWDomain/Signing/SigningWirePipeline.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {
namespace {

using SigningService::SigningGateError;
using SigningWirePipeline::Step;
using SigningWirePipeline::StepStatus;
using Kind = SigningGateError::Kind;

struct Recorder {
  std::vector<std::string> calls;
  std::vector<Step> reported;
  SigningWirePipeline::StepCallback onStep() {
    return [this](const Step& step) { reported.push_back(step); };
  }
};

AndroidScaffoldResponse androidScaffold(std::vector<ScaffoldFileResult> files) {
  AndroidScaffoldResponse response;
  response.files = std::move(files);
  return response;
}

TEST(SigningWireAndroid, StepOutcomesFollowTheFailures) {
  struct Case {
    std::string name;
    std::function<SigningService::KeyPropertiesResponse()> keyProperties;
    AndroidScaffoldResponse scaffold;
    std::vector<Step> steps;
    std::optional<std::string> conflict;
  };
  const ScaffoldFileResult skipped{"android/fastlane/Appfile", ScaffoldFileStatus::skipped, "no key"};
  const ScaffoldFileResult conflicted{"android/Gemfile", ScaffoldFileStatus::conflict, "differs"};
  const Case cases[] = {
      {"all ok", [] { return SigningService::KeyPropertiesResponse{}; }, androidScaffold({conflicted}),
       {{"key.properties", StepStatus::ok, {}}, {"scaffold", StepStatus::ok, {}}}, {}},
      {"no android folder",
       []() -> SigningService::KeyPropertiesResponse { throw SigningGateError(Kind::notFound, "'a' has no android/ folder"); },
       {}, {{"key.properties", StepStatus::err, "'a' has no android/ folder"}, {"scaffold", StepStatus::skip, "skipped"}}, {}},
      {"other alias",
       []() -> SigningService::KeyPropertiesResponse {
         throw SigningGateError(Kind::conflict, "differs.", "Pass force=true to replace it.", "/p/key.properties");
       },
       androidScaffold({}),
       {{"key.properties", StepStatus::err, "differs. Pass force=true to replace it."}, {"scaffold", StepStatus::ok, {}}},
       "differs."},
      {"appfile skipped", [] { return SigningService::KeyPropertiesResponse{}; }, androidScaffold({skipped}),
       {{"key.properties", StepStatus::ok, {}},
        {"scaffold", StepStatus::err, "android/fastlane/Appfile not written — no key"}},
       {}},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    SigningWirePipeline::AndroidDeps deps;
    deps.writeKeyProperties = [&](const auto&) { return c.keyProperties(); };
    deps.scaffold = [&](bool) { return c.scaffold; };
    deps.rescan = [&] { recorder.calls.push_back("rescan"); };
    const auto outcome = SigningWirePipeline::runAndroid({}, false, {}, deps, recorder.onStep());
    EXPECT_EQ(outcome.steps, c.steps) << c.name;
    EXPECT_EQ(recorder.reported, c.steps) << c.name;
    EXPECT_EQ(outcome.keyPropsConflict, c.conflict) << c.name;
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"rescan"}) << c.name;
    EXPECT_EQ(SigningWirePipeline::allOk(outcome.steps), c.name == "all ok");
  }
}

TEST(SigningWireAndroid, DoneStepsAreNeitherRunNorReported) {
  Recorder recorder;
  SigningWirePipeline::AndroidDeps deps;
  deps.writeKeyProperties = [&](const auto&) -> SigningService::KeyPropertiesResponse { throw std::logic_error("ran"); };
  deps.scaffold = [&](bool) -> AndroidScaffoldResponse { throw std::logic_error("ran"); };
  deps.rescan = [&] { recorder.calls.push_back("rescan"); };
  const auto outcome = SigningWirePipeline::runAndroid({}, false, {"key.properties", "scaffold"}, deps, recorder.onStep());
  EXPECT_TRUE(SigningWirePipeline::allOk(outcome.steps));
  EXPECT_EQ(outcome.steps.size(), 2u);
  EXPECT_TRUE(recorder.reported.empty());
}

struct IosCase {
  std::string name;
  bool appfileFails = false;
  std::optional<Kind> appfileKind;
  bool registerBundle = false;
  std::optional<std::string> keyPath;
  bool alreadyRegistered = false;
  std::vector<Step> steps;
  std::vector<std::string> calls;
};

TEST(SigningWireIos, BundleRegistrationAndScaffoldFollowTheAppfileStep) {
  const IosCase cases[] = {
      {"register", false, {}, true, "/k.json", false,
       {{"Appfile", StepStatus::ok, {}}, {"bundle id", StepStatus::ok, {}}, {"scaffold", StepStatus::ok, {}}},
       {"appfile", "savePrefs", "register", "afterRegister com.example.app", "scaffold", "rescan"}},
      {"no key", false, {}, true, std::nullopt, false,
       {{"Appfile", StepStatus::ok, {}}, {"bundle id", StepStatus::skip, "no ASC key"}, {"scaffold", StepStatus::ok, {}}},
       {"appfile", "savePrefs", "scaffold", "rescan"}},
      {"appfile conflict", true, Kind::conflict, true, "/k.json", false,
       {{"Appfile", StepStatus::err, "x"}, {"bundle id", StepStatus::skip, "Appfile not written"}, {"scaffold", StepStatus::ok, {}}},
       {"appfile", "scaffold", "rescan"}},
      {"no ios folder", true, Kind::notFound, true, "/k.json", false,
       {{"Appfile", StepStatus::err, "x"}, {"bundle id", StepStatus::skip, "skipped"}, {"scaffold", StepStatus::skip, "skipped"}},
       {"appfile", "rescan"}},
      {"already registered", false, {}, false, "/k.json", true,
       {{"Appfile", StepStatus::ok, {}}, {"bundle id", StepStatus::skip, "already registered"}, {"scaffold", StepStatus::ok, {}}},
       {"appfile", "savePrefs", "scaffold", "rescan"}},
  };
  for (const IosCase& c : cases) {
    std::vector<std::string> calls;
    SigningWirePipeline::IosDeps deps;
    deps.writeAppfile = [&](const auto&) -> SigningService::IosSigningConfigResponse {
      calls.push_back("appfile");
      if (c.appfileFails) throw SigningGateError(*c.appfileKind, "x");
      return {};
    };
    deps.registerBundleId = [&](const auto&, const std::string&) {
      calls.push_back("register");
      return RegisterBundleIdResult{"", "RES", false};
    };
    deps.scaffold = [&](bool) {
      calls.push_back("scaffold");
      return IosScaffoldResponse{};
    };
    deps.savePrefs = [&](const std::string&, const std::string&) { calls.push_back("savePrefs"); };
    deps.afterRegister = [&](const std::string& id) { calls.push_back("afterRegister " + id); };
    deps.rescan = [&] { calls.push_back("rescan"); };
    SigningWirePipeline::IosInput input;
    input.request.bundleId = " com.example.app\t";
    input.registerBundleId = c.registerBundle;
    input.ascKeyPath = c.keyPath;
    input.alreadyRegistered = c.alreadyRegistered;
    const auto outcome = SigningWirePipeline::runIos(input, deps, nullptr);
    EXPECT_EQ(outcome.steps, c.steps) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
    const bool skipped = c.steps[1].status == StepStatus::skip;
    EXPECT_EQ(outcome.bundleSkipReason, skipped ? c.steps[1].detail : std::nullopt) << c.name;
  }
}

TEST(SigningAgentErrors, EachKindMapsToItsAgentError) {
  const AgentError conflict = SigningService::agentError(SigningGateError(Kind::conflict, "m", "h", "/p"));
  EXPECT_EQ(conflict.code, AgentError::Code::conflict);
  EXPECT_EQ(conflict.message, "m h");
  EXPECT_EQ(conflict.detail.at("conflictPath"), JSONValue("/p"));
  EXPECT_EQ(conflict.detail.at("reason"), JSONValue("exists"));
  EXPECT_EQ(SigningService::agentError(SigningGateError(Kind::conflict, "m")).detail.at("conflictPath"), JSONValue());
  EXPECT_EQ(SigningService::agentError(SigningGateError(Kind::notFound, "gone")).code, AgentError::Code::notFound);
  const AgentError bad = SigningService::agentError(SigningGateError(Kind::badRequest, "no"));
  EXPECT_EQ(bad.code, AgentError::Code::badInput);
  EXPECT_EQ(bad.detail.at("field"), JSONValue("signing"));
  EXPECT_EQ(SigningService::agentError(SigningGateError(Kind::toolMissing, "x")).detail.at("binary"), JSONValue("keytool"));
  EXPECT_EQ(SigningService::agentError(SigningGateError(Kind::serverError, "x")).code, AgentError::Code::internalError);
  EXPECT_EQ(SigningService::agentError(std::runtime_error("plain")).code, AgentError::Code::internalError);
}

TEST(SigningWireSteps, JsonKeepsANullDetailAndRedactsAReportedOne) {
  EXPECT_EQ(Step({"scaffold", StepStatus::ok, std::nullopt}).json(),
            JSONValue::object({{"label", "scaffold"}, {"status", "ok"}, {"detail", JSONValue()}}));
  const std::string leaked = "keytool failed: -----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----";
  const std::string detail = *Step({"key.properties", StepStatus::err, leaked}).json()["detail"]->stringValue();
  EXPECT_EQ(detail.find("MIIB"), std::string::npos);
  EXPECT_EQ(SigningWirePipeline::stepStatusFromString("skip"), StepStatus::skip);
  EXPECT_EQ(SigningWirePipeline::stepStatusFromString("SKIP"), std::nullopt);
}

}  // namespace
}  // namespace tw
