// The stages that give the app an iOS side that can be signed and uploaded: the flutter create
// scaffold, the Appfile and fastlane files, and the App Store Connect registration.
#include <condition_variable>
#include <deque>
#include <thread>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/Doctor/CredentialChoice.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/PortfolioCreate.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Release/ShipIosStages.hpp"
#include "TWDomain/Signing/SigningService.hpp"
#include "TWExecution/FlutterRunner.hpp"
#include "TWExecution/ProcessRunner.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

std::string joinedWith(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : std::string(separator)) + part;
  return text;
}

// The last lines the child wrote to standard error, read until its output ends.
std::vector<std::string> collectStderrTail(const std::shared_ptr<ProcessRunner::LineChannel>& lines, std::size_t keep) {
  std::deque<std::string> tail;
  while (std::optional<ProcessRunner::Line> line = lines->receive()) {
    if (line->stream != JobEvent::Stream::stdErr) continue;
    tail.push_back(line->text);
    if (tail.size() > keep) tail.pop_front();
  }
  return {tail.begin(), tail.end()};
}

// The exit code, or none when the limit passed first; the stop token ends the wait early.
std::optional<std::int32_t> exitWithin(const ProcessRunner::Handle& handle, std::chrono::nanoseconds limit,
                                       std::stop_token stop) {
  auto state = std::make_shared<std::pair<std::mutex, std::optional<std::int32_t>>>();
  auto woken = std::make_shared<std::condition_variable_any>();
  std::jthread waiter([handle, state, woken] {
    const std::int32_t code = handle.exitCode();
    {
      std::lock_guard guard(state->first);
      state->second = code;
    }
    woken->notify_all();
  });
  std::unique_lock guard(state->first);
  woken->wait_until(guard, stop, std::chrono::steady_clock::now() + limit, [&] { return state->second.has_value(); });
  const std::optional<std::int32_t> code = state->second;
  guard.unlock();
  if (!code) handle.terminate();  // the waiter then sees the exit and ends
  return stop.stop_requested() ? std::nullopt : code;
}

}  // namespace

void ShipIosStages::runScaffold(std::stop_token stop) const {
  const std::optional<TWConfig> config = deps_.config ? deps_.config() : std::nullopt;
  const std::string prefix = config ? config->flutter.org : std::string();
  if (prefix.empty())
    throw AgentError::notConfigured(TW_L("Set your app ID prefix in Settings → Flutter (e.g. com.yourname) — it becomes "
                                         "the start of the iOS bundle ID.",
                                         "Ship to iOS scaffold error"),
                                    "flutter.org");
  if (const std::optional<std::string> why = PortfolioCreate::validateOrg(prefix))
    throw AgentError::preconditionFailed(
        DomainText::fill(TW_L("The app ID prefix '%@' can't be used: %@ Fix it in Settings → Flutter.",
                              "Ship to iOS scaffold error"),
                         {prefix, *why}),
        "bad_org");
  const std::optional<std::string> flutter = deps_.locator ? deps_.locator->locate(Tool::flutter) : std::nullopt;
  if (!flutter) throw AgentError::toolMissing("flutter", ToolMissingCopy::flutter());

  const std::vector<std::string> arguments = {"create", "--platforms", "ios", "--org", prefix, "--project-name",
                                              app_.name, "."};
  log("  $ flutter " + joinedWith(arguments, " ") + "  (cwd " + app_.id + ")");
  const std::map<std::string, std::string> environment = FlutterRunner::runEnvironment(
      *flutter, currentEnvironment(), TWConfig::homeDirectory(), deps_.locator->loginShellPATH(),
      deps_.locator->loginShellEnvironment());
  const ProcessRunner::Handle handle =
      ProcessRunner::start(*flutter, arguments, projectRoot_.string(), environment, true, false);

  std::vector<std::string> tail;
  std::thread reader([&tail, lines = handle.lines] { tail = collectStderrTail(lines, scaffoldErrorLines); });
  const std::optional<std::int32_t> code = exitWithin(handle, limits_.scaffoldTimeout, stop);
  reader.join();
  if (stop.stop_requested()) throw AgentError::cancelled();
  if (!code) throw AgentError::timeout(std::chrono::duration<double>(limits_.scaffoldTimeout).count());
  if (*code == 0) return;
  std::string detail = "flutter create exited " + DomainText::decimal(*code) + "\n" + joinedWith(tail, "\n");
  throw AgentError::upstreamFailed("flutter", std::nullopt, detail);
}

std::pair<std::optional<IosScaffoldResponse>, bool> ShipIosStages::wireSigningFiles(
    const std::string& bundleId, const std::string& appleId, const std::string& teamId,
    const std::optional<std::string>& itcTeamId, const std::filesystem::path& projectRoot, const std::string& appId) {
  bool appfileWritten = false;
  if (!Appfile::parse(projectRoot)) {
    SigningService::writeIosSigningConfig(appId, projectRoot,
                                          SigningService::IosSigningConfigRequest{bundleId, appleId, teamId, itcTeamId, false});
    appfileWritten = true;
  }
  const IosSetupReadiness setup = IosSetupReadiness::evaluate(projectRoot, IosSetupReadiness::Component::missing());
  if (setup.fastfile.isOk() && setup.gemfile.isOk()) return {std::nullopt, appfileWritten};
  return {SigningService::scaffoldIosFastlane(appId, projectRoot, false), appfileWritten};
}

void ShipIosStages::runSigning() const {
  const std::optional<IosAppIdentity> identity = Appfile::parse(projectRoot_);
  const TWPrefs prefs = deps_.prefs ? deps_.prefs() : TWPrefs{};
  const std::optional<TWConfig> config = deps_.config ? deps_.config() : std::nullopt;
  const std::optional<std::string> bundleId = ProjectReader::pbxprojBundleId(projectRoot_);
  if (!bundleId)
    throw AgentError::preconditionFailed(TW_L("no iOS bundle id in the Runner pbxproj", "Ship to iOS signing error"),
                                         "no_bundle_id");
  std::optional<std::string> teamId;
  std::optional<std::string> appleId;
  std::optional<std::string> itcTeamId;
  if (identity) {
    teamId = identity->teamId;
    appleId = identity->appleId;
    itcTeamId = identity->itcTeamId;
  } else {
    teamId = AppleIdentityDefaults::firstNonBlank({config ? config->apple.defaultTeamId : std::nullopt, prefs.appleTeamId});
    appleId = AppleIdentityDefaults::firstNonBlank({config ? config->apple.appleIdEmail : std::nullopt, prefs.appleIdEmail});
  }
  if (!teamId || !appleId)
    throw AgentError::notConfigured(TW_L("no saved Apple Team ID / Apple ID — set them in Settings → Apple, or open the "
                                         "signing setup once",
                                         "Ship to iOS signing error"),
                                    "apple_identity");
  const auto [scaffold, appfileWritten] = BlockingIO::run(
      [&] { return wireSigningFiles(*bundleId, *appleId, *teamId, itcTeamId, projectRoot_, app_.id); });
  if (appfileWritten) log("  Appfile written (team " + *teamId + ")");
  if (!scaffold) return;
  std::vector<std::string> conflicts;
  std::vector<std::string> written;
  for (const ScaffoldFileResult& file : scaffold->files) {
    if (file.status == ScaffoldFileStatus::conflict) conflicts.push_back(file.relPath);
    if (file.status == ScaffoldFileStatus::written) written.push_back(file.relPath);
  }
  if (!conflicts.empty())
    throw AgentError::conflict(
        DomainText::fill(TW_L("fastlane scaffold conflicts: %@ — use Overview → App Store → Signing + fastlane → “Wire…” "
                              "(signing_wire_ios forceOverwrite) with Force overwrite all",
                              "Ship to iOS signing error"),
                         {joinedWith(conflicts, ", ")}),
        "scaffold_conflict");
  if (!written.empty()) log("  scaffolded: " + joinedWith(written, ", "));
}

void ShipIosStages::runAscApp(std::stop_token stop) const {
  const std::optional<TWConfig> config = deps_.config ? deps_.config() : std::nullopt;
  const std::string setting = config ? config->apple.ascApiKeyJsonGlob : std::string();
  const std::optional<std::string> keyPath = P8Keystore::resolveKeyPath(setting);
  if (!keyPath) {
    if (!setting.empty())
      throw AgentError::notConfigured(
          DomainText::fill(TW_L("No App Store Connect API key matches %@ — check it in Settings → Keys & credentials.",
                                "Ship to iOS App Store Connect error"),
                           {setting}),
          "asc_api_key");
    throw AgentError::notConfigured(
        TW_L("No App Store Connect API key yet. ", "Ship to iOS App Store Connect error") + CredentialCopy::ascKeySetup(),
        "asc_api_key");
  }
  const std::optional<IosAppIdentity> identity = Appfile::parse(projectRoot_);
  if (!identity)
    throw AgentError::preconditionFailed(TW_L("Appfile has no app_identifier — re-run signing",
                                              "Ship to iOS App Store Connect error"),
                                         "no_appfile");
  const RegisterAscAppResult result = deps_.ascRegister(*keyPath, identity->appIdentifier, app_.name, stop);
  {
    std::lock_guard guard(probe_->lock);
    probe_->ascAppExists = result.ascAppId.has_value();
  }
  log(result.bundleIdAlreadyExisted ? "  bundle id already registered (" + identity->appIdentifier + ")"
                                    : "  bundle id registered (" + identity->appIdentifier + ")");
  log(result.ascAppId ? "  ASC app record found (id " + *result.ascAppId + ")"
                      : "  no ASC app record yet — create it on the ASC “New App” page");
}

}  // namespace tw
