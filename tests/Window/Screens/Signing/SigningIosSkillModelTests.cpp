// The iOS signing sheet's model over a real container and a recording backend: the prefill from
// the Xcode project, what a run does with and without a key, a bundle id the Xcode project does
// not hold, an Appfile that differs, a retry, and importing a .p8.
#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Signing/SigningIosSkillModel.hpp"
#include "tests/Window/Screens/Signing/SigningFixture.hpp"
#include "tests/support/TestCrypto.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;
using Kind = SigningService::SigningGateError::Kind;

class SigningIosSkillModelTest : public SigningFixture {
 protected:
  void SetUp() override {
    SigningFixture::SetUp();
    writeFile(project_ / "ios" / "Runner.xcodeproj" / "project.pbxproj",
              "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.shop.demo;\n"
              "  DEVELOPMENT_TEAM = ABCDE12345;\n};\n");
  }

  std::unique_ptr<SigningIosSkillModel> make() {
    SigningIosSkillModel::Deps deps;
    deps.services = services_;
    deps.offGui = inlineOffGui();
    deps.toGui = [](std::function<void()> task) { task(); };
    deps.background = [this](std::function<void()>) { ++afterRegister_; };
    deps.rescan = [this] { ++rescans_; };
    deps.backend.writeAppfile = [this](const std::string&, const fs::path& root,
                                       const SigningService::IosSigningConfigRequest& request) {
      calls_.push_back("writeAppfile");
      requests_.push_back(request);
      if (appfileFailure_) throw *appfileFailure_;
      return SigningService::IosSigningConfigResponse{(root / "ios/fastlane/Appfile").string(), true, request.bundleId,
                                                      request.teamId, true};
    };
    deps.backend.registerBundleId = [this](const std::string&, const fs::path&, const std::optional<std::string>&,
                                           const std::string&) {
      calls_.push_back("registerBundleId");
      return RegisterBundleIdResult{"com.shop.demo", "RES123", true};
    };
    deps.backend.scaffold = [this](const std::string&, const fs::path&, bool force) {
      calls_.push_back(force ? "scaffold(force)" : "scaffold");
      return IosScaffoldResponse{{{"ios/fastlane/Fastfile", ScaffoldFileStatus::conflict, "differs"}}, 5, false, std::nullopt};
    };
    auto model = std::make_unique<SigningIosSkillModel>(deps, app_);
    EXPECT_TRUE(model->statusLoaded());
    return model;
  }

  std::vector<std::string> calls_;
  std::vector<SigningService::IosSigningConfigRequest> requests_;
  std::optional<SigningService::SigningGateError> appfileFailure_;
  int afterRegister_ = 0;
};

TEST_F(SigningIosSkillModelTest, PrefillsFromTheXcodeProjectAndNeedsAnAppleId) {
  auto model = make();
  EXPECT_EQ(model->bundleId(), "com.shop.demo");
  EXPECT_EQ(model->teamId(), "ABCDE12345");
  EXPECT_EQ(model->appleId(), "");
  EXPECT_TRUE(model->registerBundleNow());
  EXPECT_FALSE(model->canApply());
  model->setAppleId("dev@example.com");
  EXPECT_TRUE(model->canApply());
  model->setTeamId("abcde12345");
  EXPECT_FALSE(model->teamIdValid());
  EXPECT_EQ(SigningIosSkillModel::normalizedTenCharacterId("abcde-12345x"), "ABCDE12345");
  EXPECT_EQ(SigningIosSkillModel::normalizedTenCharacterId("ß"), "SS");
  EXPECT_EQ(SigningIosSkillModel::normalizedTenCharacterId("Éq1"), "Q1");
  model->setTeamId("ABCDE12345");
  model->setBundleId("  ");
  EXPECT_FALSE(model->canApply());
}

TEST_F(SigningIosSkillModelTest, WithoutAKeyTheRegistrationIsSkippedAndTheScaffoldStillRuns) {
  auto model = make();
  model->setAppleId("dev@example.com");
  model->apply();
  EXPECT_EQ(calls_, (std::vector<std::string>{"writeAppfile", "scaffold"}));
  EXPECT_EQ(model->bundleIdStep(), SkillStepStatus::skip);
  EXPECT_EQ(model->bundleSkipReason(), "no ASC key");
  EXPECT_EQ(model->scaffoldStep(), SkillStepStatus::ok);
  EXPECT_EQ(model->scaffoldConflictCount(), 1);
  EXPECT_EQ(model->summary()->text, "2 of 2 steps succeeded");
  EXPECT_FALSE(requests_.front().allowOverwrite);  // an Appfile that differs is not replaced unasked

  // With a key: all three, in order; editing a field afterwards resets the pills only.
  calls_.clear();
  model->setAscKeyPath("/keys/ABCDE12345.json");
  model->apply();
  EXPECT_EQ(calls_, (std::vector<std::string>{"writeAppfile", "registerBundleId", "scaffold"}));
  ASSERT_TRUE(model->registerResult());
  EXPECT_EQ(afterRegister_, 1);
  model->setTeamId("ZZZZZ12345");
  EXPECT_EQ(model->appfileStep(), SkillStepStatus::idle);
  EXPECT_FALSE(model->summary());
  EXPECT_TRUE(model->registerResult());
}

TEST_F(SigningIosSkillModelTest, ABundleIdTheXcodeProjectDoesNotHoldIsNeverRegistered) {
  auto model = make();
  model->setAppleId("dev@example.com");
  model->setAscKeyPath("/keys/ABCDE12345.json");
  model->setBundleId("com.shop.other");
  model->apply();
  EXPECT_EQ(calls_, (std::vector<std::string>{"writeAppfile", "scaffold"}));
  EXPECT_EQ(model->bundleIdStep(), SkillStepStatus::err);
  EXPECT_NE(model->bundleError().value_or("").find("differs from the Xcode project's com.shop.demo"), std::string::npos);
  EXPECT_FALSE(model->registerResult());
  EXPECT_EQ(model->summary()->tone, SkillRunSummary::Tone::warn);
}

TEST_F(SigningIosSkillModelTest, AnAppfileThatDiffersIsReplacedOnlyOnceAllowedAndTheRetrySkipsWhatSucceeded) {
  appfileFailure_ = SigningService::SigningGateError(Kind::conflict, "/p/ios/fastlane/Appfile already exists with different content",
                                                     "Submit again with allowOverwrite=true to replace it.",
                                                     "/p/ios/fastlane/Appfile");
  auto model = make();
  model->setAppleId("dev@example.com");
  model->apply();
  EXPECT_EQ(model->appfileStep(), SkillStepStatus::err);
  EXPECT_EQ(model->appfileConflict(), "/p/ios/fastlane/Appfile");
  EXPECT_EQ(model->bundleIdStep(), SkillStepStatus::skip);
  EXPECT_EQ(model->bundleSkipReason(), "no ASC key");
  EXPECT_TRUE(model->hasFailedSteps());

  appfileFailure_.reset();
  model->setAllowOverwrite(true);
  calls_.clear();
  model->apply();
  EXPECT_EQ(calls_, (std::vector<std::string>{"writeAppfile"}));  // the scaffold stays ok
  EXPECT_TRUE(requests_.back().allowOverwrite);
  EXPECT_EQ(model->appfileStep(), SkillStepStatus::ok);
  EXPECT_FALSE(model->appfileConflict());
  EXPECT_FALSE(model->allowOverwrite());
}

TEST_F(SigningIosSkillModelTest, AProjectWithoutIosSkipsTheOtherSteps) {
  appfileFailure_ = SigningService::SigningGateError(Kind::notFound, "'demo' has no ios/ folder — cannot wire iOS signing.");
  auto model = make();
  model->setAppleId("dev@example.com");
  model->setAscKeyPath("/keys/ABCDE12345.json");
  model->apply();
  EXPECT_EQ(model->writeError(), "'demo' has no ios/ folder — cannot wire iOS signing.");
  EXPECT_EQ(model->bundleIdStep(), SkillStepStatus::skip);
  EXPECT_EQ(model->scaffoldStep(), SkillStepStatus::skip);
  EXPECT_EQ(model->summary()->text, "0 of 1 step succeeded — Appfile: 'demo' has no ios/ folder — cannot wire iOS signing.");
}

TEST_F(SigningIosSkillModelTest, AKeyFileIsReadOnlyWhenItIsAPlainSmallPrivateKey) {
  const std::string pem = testsupport::generateP256().privatePEM;
  writeFile(home_ / "AuthKey_ABCDE12345.p8", "\n" + pem + "\n");
  writeFile(home_ / "key.p8", pem);
  writeFile(home_ / "big.p8", std::string(100000, 'x'));
  writeFile(home_ / "cert.pem", "-----BEGIN CERTIFICATE-----\nabc\n-----END CERTIFICATE-----\n");
  fs::create_symlink(home_ / "key.p8", home_ / "link.p8");
  auto model = make();
  model->loadKeyFile((home_ / "key.p8").string());
  EXPECT_EQ(model->pasteKeyId(), "");
  EXPECT_FALSE(model->keyError());
  model->loadKeyFile((home_ / "AuthKey_ABCDE12345.p8").string());
  EXPECT_EQ(model->pasteKeyId(), "ABCDE12345");
  EXPECT_EQ(model->pastePem(), pem.substr(0, pem.find_last_not_of("\n") + 1));
  for (const char* refused : {"big.p8", "link.p8"}) {
    model->loadKeyFile((home_ / refused).string());
    EXPECT_EQ(model->keyError(), "Can't read " + (home_ / refused).string() + ".") << refused;
  }
  model->loadKeyFile((home_ / "cert.pem").string());
  EXPECT_EQ(model->keyError(), "That file isn't a .p8 private key.");
  EXPECT_EQ(model->pasteKeyId(), "ABCDE12345");  // kept

  // Saving writes the wrapper into the keys folder and chooses it.
  model->setShowPasteKey(true);
  model->setPasteKeyId("abcde12345");
  model->setPasteIssuerId("69a6de70-03db-47e3-e053-5b8c7c11a4d1");
  EXPECT_FALSE(model->canSavePastedKey());  // lower case
  model->setPasteKeyId("ABCDE12345");
  ASSERT_TRUE(model->canSavePastedKey());
  model->savePastedKey();
  ASSERT_TRUE(model->ascKeyPath()) << model->keyError().value_or("");
  EXPECT_TRUE(fs::exists(*model->ascKeyPath()));
  EXPECT_FALSE(model->showPasteKey());
  EXPECT_EQ(model->pastePem(), "");
  ASSERT_TRUE(model->status());
  ASSERT_EQ(model->status()->ascKeys.size(), 1u);
  EXPECT_EQ(model->selectedKeyIssuerId(), "69a6de70-03db-47e3-e053-5b8c7c11a4d1");
}

TEST_F(SigningIosSkillModelTest, AnAppTheCachedStoreStateKnowsTurnsTheRegistrationOffOnce) {
  auto cache = [&](const std::string& bundle, const std::string& appId) {
    IosStoreState state;
    state.appId = appId;
    writeFile(services_->ascClient->sidecarPath(bundle), state.encodedSidecar());
  };
  // Nothing cached, or a cached state without an app id: the registration stays on.
  EXPECT_TRUE(make()->registerBundleNow());
  cache("com.shop.demo", "");
  auto unknown = make();
  EXPECT_TRUE(unknown->registerBundleNow());
  EXPECT_FALSE(unknown->registeredAscAppId());

  writeFile(project_ / "ios" / "Runner.xcodeproj" / "project.pbxproj",
            "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.shop.known;\n"
            "  DEVELOPMENT_TEAM = ABCDE12345;\n};\n");
  cache("com.shop.known", "6450001234");
  auto model = make();
  EXPECT_FALSE(model->registerBundleNow());
  EXPECT_EQ(model->registeredAscAppId(), "6450001234");

  // Left off, the run skips the registration as already done.
  model->setAppleId("dev@example.com");
  model->setAscKeyPath("/keys/ABCDE12345.json");
  model->apply();
  EXPECT_EQ(calls_, (std::vector<std::string>{"writeAppfile", "scaffold"}));
  EXPECT_EQ(model->bundleIdStep(), SkillStepStatus::skip);
  EXPECT_EQ(model->bundleSkipReason(), "already registered");

  // Ticked again, it stays ticked when saving a key loads the status again.
  model->setRegisterBundleNow(true);
  model->setShowPasteKey(true);
  model->setPasteKeyId("ABCDE12345");
  model->setPasteIssuerId("69a6de70-03db-47e3-e053-5b8c7c11a4d1");
  model->setPastePem(testsupport::generateP256().privatePEM);
  model->savePastedKey();
  ASSERT_TRUE(model->status()) << model->keyError().value_or("");
  EXPECT_TRUE(model->registerBundleNow());
}

}  // namespace
}  // namespace tw::testing
