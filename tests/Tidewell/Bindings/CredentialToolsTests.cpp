#include "BindingsFixture.hpp"
#include "TWDomain/Doctor/CredentialChoice.hpp"

namespace tw::testing {
namespace {

class CredentialToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    writeFile(home_ / "keys" / "play.json",
              R"({"type": "service_account", "client_email": "ci@p.iam.gserviceaccount.com", "private_key": "k"})");
    writeConfig();
    boot();
  }
  std::optional<TWConfig> savedConfig() { return services_->configStore->ensureLoaded(); }
};

TEST_F(CredentialToolsTest, SetPreviewsThenSavesAndKnowsAPathAlreadyInUse) {
  const JSONValue arguments = JSONValue::object({{"kind", "play_service_account"}, {"path", "~/keys/play.json"}});
  const AgentError preview = callError("credentials_set", arguments);
  EXPECT_EQ(preview.code, AgentError::Code::confirmRequired);
  const JSONValue& shown = preview.detail.at("preview");
  EXPECT_EQ(*shown["stores"], JSONValue("~/keys/play.json"));
  EXPECT_EQ(*shown["path"], JSONValue((home_ / "keys" / "play.json").string()));
  EXPECT_EQ(*shown["replaces"], JSONValue());
  EXPECT_EQ(*shown["serviceAccount"], JSONValue("ci@p.iam.gserviceaccount.com"));
  EXPECT_FALSE(savedConfig()->serviceAccountJsonGlob);

  JSONValue confirmed = arguments;
  confirmed.set("confirm", true);
  const JSONValue saved = call("credentials_set", confirmed);
  EXPECT_EQ(*saved["saved"], JSONValue(true));
  EXPECT_EQ(*saved["next"], JSONValue("store_state_refresh(appId, platform: android) checks access."));
  // The store keeps the full path.
  EXPECT_EQ(savedConfig()->serviceAccountJsonGlob, (home_ / "keys" / "play.json").string());

  // The same file written out in full is the path already in use: no confirmation needed.
  const JSONValue again = call("credentials_set", JSONValue::object({{"kind", "play_service_account"},
                                                                     {"path", (home_ / "keys" / "play.json").string()}}));
  EXPECT_EQ(*again["alreadyInUse"], JSONValue(true));
  EXPECT_EQ(*again["saved"], JSONValue(false));
}

TEST_F(CredentialToolsTest, ArgumentsAndLocationsAreRefusedBeforeAnythingIsRead) {
  EXPECT_EQ(callError("credentials_set", JSONValue::object({{"kind", "PLAY_SERVICE_ACCOUNT"}, {"path", "/k.json"}})).message,
            "play_service_account, asc_api_key, google_service_account, google_oauth_client");
  EXPECT_EQ(callError("credentials_set", JSONValue::object({{"path", "/k.json"}})).message, "kind is required");
  EXPECT_EQ(callError("credentials_set", JSONValue::object({{"kind", "asc_api_key"}, {"path", "keys/k.json"}})).message,
            "an absolute path");
  writeFile(portfolio_ / "weather" / "sa.json", "{}");
  const AgentError inside = callError(
      "credentials_set",
      JSONValue::object({{"kind", "google_service_account"}, {"path", (portfolio_ / "weather" / "sa.json").string()}}));
  EXPECT_EQ(inside.message, "inside an apps folder (a project repo) — move the key file outside it first");
  EXPECT_EQ(inside.detail.at("field"), JSONValue("path"));
  EXPECT_EQ(callError("credentials_set", JSONValue::object({{"kind", "asc_api_key"}, {"path", "~/AuthKey_X.p8"}}))
                .message.rfind("a raw App Store Connect .p8 needs its Key ID and Issuer ID", 0),
            0u);
  EXPECT_EQ(
      callError("credentials_set", JSONValue::object({{"kind", "google_oauth_client"}, {"path", "~/missing.json"}}))
          .message,
      "no readable key file there (or larger than 1 MB)");
}

TEST_F(CredentialToolsTest, AnEmptyKeyFolderSavesWithTheKeyHint) {
  fs::create_directories(home_ / "asc");
  writeFile(home_ / "asc" / "other.json", "{}");
  const JSONValue saved = call(
      "credentials_set",
      JSONValue::object({{"kind", "asc_api_key"}, {"path", (home_ / "asc").string()}, {"confirm", true}}));
  EXPECT_EQ(*saved["ascKeyIds"], JSONValue::array());
  EXPECT_EQ(*saved["otherJSONFiles"], JSONValue::array({"other.json"}));
  EXPECT_TRUE(saved["warning"]->stringValue());
  EXPECT_EQ(*saved["next"],
            JSONValue("The folder has no App Store Connect key yet — signing_asc_key_write saves one there."));
  EXPECT_EQ(savedConfig()->apple.ascApiKeyJsonGlob, (home_ / "asc" / "*.json").string());
}

TEST_F(CredentialToolsTest, ClearEmptiesOneEntryAfterConfirmation) {
  EXPECT_EQ(call("credentials_clear", JSONValue::object({{"kind", "google_oauth_client"}, {"confirm", true}})),
            JSONValue::object({{"cleared", false}, {"kind", "google_oauth_client"}, {"note", "That entry is not set."}}));

  call("credentials_set",
       JSONValue::object({{"kind", "play_service_account"}, {"path", "~/keys/play.json"}, {"confirm", true}}));
  const AgentError preview = callError("credentials_clear", JSONValue::object({{"kind", "play_service_account"}}));
  EXPECT_EQ(preview.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(*preview.detail.at("preview")["configKey"], JSONValue("serviceAccountJsonGlob"));
  const std::string stored = (home_ / "keys" / "play.json").string();
  EXPECT_EQ(*preview.detail.at("preview")["current"], JSONValue(stored));

  const JSONValue cleared =
      call("credentials_clear", JSONValue::object({{"kind", "play_service_account"}, {"confirm", true}}));
  EXPECT_EQ(cleared, JSONValue::object({{"cleared", true}, {"kind", "play_service_account"}, {"was", stored}}));
  EXPECT_EQ(CredentialSlots::configuredValue(CredentialSlot::playServiceAccount, savedConfig()), "");
  EXPECT_TRUE(fs::exists(home_ / "keys" / "play.json"));  // the key file stays
}

}  // namespace
}  // namespace tw::testing
