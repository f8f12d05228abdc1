#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

namespace {

// A literal password is secret; its …File twin names a 0600 file holding it and is not.
std::vector<SchemaProperty> passwordParams(const char* storeText, const char* keyText) {
  return {param::text("storePassword", storeText), param::text("storePasswordFile", "File holding the store password."),
          param::text("keyPassword", keyText), param::text("keyPasswordFile", "File holding the key password.")};
}

std::vector<SchemaProperty> joined(std::vector<SchemaProperty> head, const std::vector<SchemaProperty>& middle,
                                   const std::vector<SchemaProperty>& tail) {
  head.insert(head.end(), middle.begin(), middle.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

}  // namespace

std::vector<ToolDescriptor> signingCredentialTools() {
  using C = CommandCatalog;
  const std::vector<std::string> none;
  const std::vector<std::string> passwordSecrets{"storePassword", "keyPassword"};
  const std::vector<std::string> credentialKinds{"play_service_account", "asc_api_key", "google_oauth_client",
                                                  "google_service_account"};
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "signing_android_setup", "Generate Android keystore",
      "Generate a keystore with keytool and write key.properties (Gen-1 modal rules). Passwords accept a literal or "
      "a …File path (0600).",
      joined({C::appIdParam(), param::text("keystoreDir", "Folder for the keystore (default: prefs.defaultKeystoreDir)."),
              param::text("keystoreFilename", "Keystore file name."), param::text("alias", "Key alias."),
              param::object("dname", "Distinguished name {cn, o, c, ou?, l?, st?}.", true)},
             passwordParams("Store password (≥ 6 chars).", "Key password (≥ 6 chars)."),
             {param::integer("validityDays", "Validity (default 10000).", false, 1.0),
              param::flag("allowOverwrite", "Replace an existing keystore.", false), C::variantConfirmParam()}),
      "W D", ToolProfile::full, {.mutation = "tree", .secretParams = passwordSecrets}));

  tools.push_back(C::makeDescriptor(
      "signing_android_key_properties", "Write key.properties",
      "Write android/key.properties for an existing keystore (force + confirm to overwrite).",
      joined({C::appIdParam(), param::text("keystorePath", "Absolute keystore path.", true),
              param::text("alias", "Key alias.", true)},
             passwordParams("Store password.", "Key password."),
             {param::flag("force", "Overwrite an existing key.properties.", false), C::variantConfirmParam()}),
      "W D", ToolProfile::full, {.mutation = "tree", .secretParams = passwordSecrets}));

  tools.push_back(C::makeDescriptor(
      "signing_scaffold_fastlane", "Scaffold fastlane",
      "Write the fastlane Fastfile/Appfile/Gemfile scaffold for a platform (per-file written/unchanged/conflict; "
      "force + confirm overwrites).",
      {C::appIdParam(), C::platformParam(), param::flag("force", "Overwrite conflicting files.", false),
       C::variantConfirmParam()},
      "W D", ToolProfile::full, {.mutation = "tree"}));

  tools.push_back(C::makeDescriptor(
      "signing_ios_config", "Write iOS signing config",
      "Write the iOS Appfile (bundle id, Apple ID, Team ID, ITC Team ID) with the Gen-1 validators.",
      {C::appIdParam(), param::text("bundleId", "Bundle identifier.", true),
       param::text("appleId", "Apple ID email.", true), param::text("teamId", "10-char Team ID.", true),
       param::text("itcTeamId", "App Store Connect team id (default: teamId)."),
       param::flag("allowOverwrite", "Overwrite an existing Appfile.", false), C::variantConfirmParam()},
      "W D", ToolProfile::full, {.mutation = "tree"}));

  tools.push_back(C::makeDescriptor(
      "signing_ios_register_bundle", "Register bundle id on ASC",
      "Register the Appfile bundle id on App Store Connect and look up the app (GET-first, POST-if-missing).",
      {C::appIdParam(), param::text("bundleIdName", "Display name for a new bundle id.")}, "W O I",
      ToolProfile::full));

  tools.push_back(C::makeDescriptor(
      "signing_asc_key_write", "Save ASC .p8 wrapper",
      "Write the fastlane-format ASC key wrapper JSON (0600) into the configured key folder (with none configured: "
      "Tidewell's private keys folder, which becomes the configured key location).",
      {param::text("keyId", "ASC key id.", true), param::text("issuerId", "ASC issuer id.", true),
       param::text("p8Pem", "PEM text of the .p8 key."),
       param::text("p8PemFile", "File holding the PEM text (same as p8Path)."),
       param::text("p8Path", "Path to the .p8 file."),
       param::text("destDir",
                   "Destination folder (default: from the config glob); never inside a portfolio root (a project "
                   "repo)."),
       param::flag("allowOverwrite", "Replace an existing wrapper.", false)},
      "W", ToolProfile::full, {.positionals = none, .secretParams = {"p8Pem"}}));

  tools.push_back(C::makeDescriptor(
      "signing_shared_key_get", "Shared upload key status",
      "The shared Android upload key every new app is wired to: configured, keystore path and alias, whether the "
      "file exists, and which apps sign with it (shared) or with their own keystore (own). Never returns the "
      "password. The key itself is created by the person, who chooses the password: open the sheet for them with "
      "ui_navigate(route: settings, sheet: shared_upload_key), then poll this.",
      {}, "R I", ToolProfile::full));

  tools.push_back(C::makeDescriptor(
      "credentials_play_key_use", "Use a Google Play key",
      "Make a Google Play service-account JSON key Tidewell's Play key (Settings → Keys & credentials) — normally "
      "the one kel-play-api-access-browser moved into Tidewell's key inbox. Without path: the newest key waiting in "
      "the inbox; fromDownloads: the newest service-account JSON in ~/Downloads (matching serviceAccount when "
      "given), which is first moved into Tidewell's private key inbox (0600) — no shell needed. Ask the person "
      "first: without confirm the call returns confirm_required with the key's service-account email, its file and "
      "the key it replaces; confirm: true saves it. The file must be a service_account JSON; its contents are never "
      "returned. Play can take a few minutes to accept a newly invited service account.",
      {param::text("path",
                   "Absolute path of the service-account JSON (default: the newest waiting inbox key)."),
       param::flag("fromDownloads",
                   "Take the newest service-account JSON from ~/Downloads and move it into the key inbox.", false),
       param::text("serviceAccount", "With fromDownloads: only a key for this service-account email."),
       C::confirmParam()},
      "W D", ToolProfile::full, {.positionals = none, .mutation = "config"}));

  tools.push_back(C::makeDescriptor(
      "credentials_set", "Point Tidewell at a key file",
      "Point a Settings → Keys & credentials entry at a key file (or, for asc_api_key, a folder of keys) — the same "
      "check Settings' Choose… does, and the file must be outside the apps folders. play_service_account — the "
      "Google Play service-account JSON (a key waiting in the inbox or in ~/Downloads is simpler with "
      "credentials_play_key_use); asc_api_key — a folder of App Store Connect key JSONs (Tidewell then reads every "
      "<folder>/*.json and uses the first) or one key JSON Tidewell saved (a raw AuthKey_….p8 needs "
      "signing_asc_key_write, which takes its Key ID + Issuer ID); google_oauth_client — the OAuth Desktop client "
      "JSON the Google sign-in (gcloud application-default login) uses for analytics, AdMob revenue and Firebase "
      "setup; google_service_account — a separate service account that reads analytics (without one, the Play key "
      "is used). Ask the person first: without confirm the call returns confirm_required with the file, what "
      "config.json will store, what it replaces, the service-account email or App Store Connect key ids, and other "
      "JSON files in an asc folder; confirm: true saves it. Key contents are never returned. credentials_clear "
      "removes an entry.",
      {param::oneOf("kind", "Which entry.", true, credentialKinds),
       param::text("path", "Absolute path of the key file (a folder for asc_api_key).", true), C::confirmParam()},
      "W D", ToolProfile::full,
      {.positionals = std::vector<std::string>{"kind", "path"}, .mutation = "config"}));

  tools.push_back(C::makeDescriptor(
      "credentials_clear", "Clear a key entry",
      "Empty a Settings → Keys & credentials entry, like its Clear button: Tidewell stops using that key until one "
      "is set again (the key file itself stays where it is). Ask the person first: without confirm the call returns "
      "confirm_required with what is stored now and what stops working; confirm: true clears it. Clearing an entry "
      "that is not set returns cleared: false.",
      {param::oneOf("kind", "Which entry.", true, credentialKinds), C::confirmParam()}, "W D", ToolProfile::full,
      {.positionals = std::vector<std::string>{"kind"}, .mutation = "config"}));

  tools.push_back(C::makeDescriptor(
      "signing_wire_android", "Wire Android signing",
      "Gen-2 pipeline: key.properties + fastlane scaffold + rescan, continue-on-failure with skip reasons; re-run "
      "with forceKeyProps to retry failed steps. useSharedKey wires the app to the shared upload key (see "
      "signing_shared_key_get) with no path or password; otherwise keystorePath, alias and a password are "
      "required.",
      joined({C::appIdParam(),
              param::flag("useSharedKey",
                          "Wire to the shared upload key (recommended for apps not yet on Google Play); "
                          "keystorePath/alias/passwords are then taken from it.",
                          false),
              param::text("keystorePath", "Absolute keystore path (required unless useSharedKey)."),
              param::text("alias", "Key alias (required unless useSharedKey).")},
             passwordParams("Store password.", "Key password."),
             {param::flag("forceKeyProps", "Overwrite key.properties.", false), C::variantConfirmParam()}),
      "W D", ToolProfile::full, {.mutation = "tree", .secretParams = passwordSecrets}));

  tools.push_back(C::makeDescriptor(
      "signing_wire_ios", "Wire iOS signing",
      "Gen-2 pipeline: Appfile, optional bundle-id registration, fastlane scaffold, prefs update, ASC sync and "
      "rescan. Replacing an existing Appfile with different content needs confirm (the preview shows both).",
      {C::appIdParam(), param::text("teamId", "10-char Team ID.", true),
       param::text("itcTeamId", "ASC team id (default: teamId)."), param::text("bundleId", "Bundle identifier.", true),
       param::text("appleId", "Apple ID email.", true),
       param::text("ascKeyPath", "ASC key wrapper path (default: from the config glob)."),
       // No default: omitted means "register only when no App Store Connect app record is cached".
       C::boolParam("registerBundleId",
                    "Register the bundle id on ASC (default: only when no App Store Connect app record is cached for "
                    "it).",
                    false, std::nullopt),
       param::flag("forceOverwrite", "Overwrite existing files.", false), C::variantConfirmParam()},
      "W O D", ToolProfile::full, {.mutation = "tree"}));
  return tools;
}

}  // namespace tw
