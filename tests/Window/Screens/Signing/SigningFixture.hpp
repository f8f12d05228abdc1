// One Flutter app "demo" under a portfolio root in a temporary home, a container over it, the
// shared upload key on an in-memory keyring, and a recording Android backend. Off-GUI work runs
// inline so that model tests read results at once; widget tests hand in the real runner.
#pragma once
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "TWDomain/Signing/SharedUploadKey.hpp"
#include "Tidewell/Window/Screens/Signing/SigningAndroidSkillModel.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/SigningFakes.hpp"

namespace tw::testing {

class SigningFixture : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    apps_ = home_ / "apps";
    project_ = apps_ / "demo";
    writeFile(project_ / "pubspec.yaml", "name: demo\nversion: 1.0.0+1\n");
    writeFile(project_ / "android" / "app" / "build.gradle.kts",
              "android {\n    namespace = \"com.shop.demo\"\n    defaultConfig {\n        applicationId = \"com.shop.demo\"\n"
              "    }\n    buildTypes {\n        release {\n        }\n    }\n}\n");
    writeFile(root_ / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + apps_.string() +
                                         "\"}], \"serviceAccountJsonGlob\": \"" + (home_ / "play").string() + "/*.json\"}");
    open();
    ASSERT_TRUE(pumpUntil([&] { return services_->config().has_value(); }));
    secrets_ = std::make_shared<testsupport::MemorySecretStore>();
    services_->sharedUploadKeyStore = std::make_shared<SharedUploadKeyStore>(
        root_ / "keys" / "Android" / SharedUploadKeyStore::fileName, secrets_);
    app_.id = "demo";
    app_.name = "Demo";
    app_.path = project_.string();
  }

  // The Play key the Android scaffold names; without one it refuses to write the Appfile.
  void addPlayKey() { writeFile(home_ / "play" / "service-account.json", "{}"); }

  void saveSharedKey(const std::filesystem::path& keystore) {
    services_->sharedUploadKeyStore->save(
        SharedUploadKey{keystore.string(), "upload", "shared-secret", "shared-secret", std::nullopt, true});
  }

  // Lets pending layouts and the picker's thumb settle, then saves what the widget drew.
  static void snap(QWidget* widget, const std::string& name) {
    QTest::qWait(250);
    saveScreenshot(widget, name);
  }

  static std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  static SigningAndroidSkillModel::OffGui inlineOffGui() {
    return [](std::function<std::function<void()>(std::stop_token)> work) {
      if (auto then = work(std::stop_token())) then();
    };
  }

  SigningAndroidSkillModel::Deps androidDeps() {
    SigningAndroidSkillModel::Deps deps;
    deps.services = services_;
    deps.offGui = inlineOffGui();
    deps.toGui = [](std::function<void()> task) { task(); };
    deps.rescan = [this] { ++rescans_; };
    deps.backend.writeKeyProperties = [this](const std::string&, const std::filesystem::path&,
                                             const SigningService::KeyPropertiesRequest& request,
                                             const std::optional<std::string>&) {
      keyPropsRequests_.push_back(request);
      if (keyPropsFailure_) throw *keyPropsFailure_;
      SigningService::KeyPropertiesResponse response;
      response.keyPropertiesPath = (project_ / "android" / "key.properties").string();
      response.keystorePath = request.keystorePath;
      response.aliasUsed = request.alias;
      response.gradleWired = true;
      response.gradleVariant = SigningSetup::GradleVariant::groovy;
      return response;
    };
    deps.backend.scaffold = [this](const std::string&, const std::filesystem::path&, const std::optional<std::string>&,
                                   bool force) {
      ++scaffoldCalls_;
      scaffoldForces_.push_back(force);
      return scaffoldResponse_;
    };
    return deps;
  }

  std::filesystem::path apps_;
  std::filesystem::path project_;
  AppSummary app_;
  std::shared_ptr<testsupport::MemorySecretStore> secrets_;
  std::optional<SigningService::SigningGateError> keyPropsFailure_;
  std::vector<SigningService::KeyPropertiesRequest> keyPropsRequests_;
  AndroidScaffoldResponse scaffoldResponse_{{{"android/fastlane/Fastfile", ScaffoldFileStatus::written, std::nullopt}},
                                            1, true, std::nullopt, std::nullopt};
  int scaffoldCalls_ = 0;
  std::vector<bool> scaffoldForces_;
  int rescans_ = 0;
};

}  // namespace tw::testing
