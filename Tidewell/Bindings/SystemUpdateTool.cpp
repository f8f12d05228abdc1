#include "TWCore/ISODate.hpp"
#include "TWDomain/Updates/AppUpdateRules.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings::detail {

namespace {

JSONValue releaseObject(const UpdateRelease& release) {
  JSONValue json = JSONValue::object({{"version", release.version},
                                      {"build", static_cast<long long>(release.build)},
                                      {"publishedAt", ISODate::plain(release.publishedAt)},
                                      {"critical", release.critical},
                                      {"sizeBytes", static_cast<long long>(release.size)}});
  if (release.minimumOS) json.set("minimumOS", *release.minimumOS);
  if (auto notes = AppUpdateRules::releaseNotes(release, {"en"})) json.set("notes", *notes);
  return json;
}

JSONValue updateStatus(const AppUpdater& updater, const UpdateFeed& feed) {
  const InstalledVersion& installed = updater.installed();
  const std::optional<UpdateRelease> latest = updater.release();
  const AppUpdater::Phase phase = updater.phase();
  JSONValue json = JSONValue::object(
      {{"installed", JSONValue::object({{"version", installed.version},
                                        {"build", installed.build ? JSONValue(static_cast<long long>(*installed.build)) : JSONValue()}})},
       {"latest", latest ? releaseObject(*latest) : JSONValue()},
       {"updateAvailable", updater.pendingRelease().has_value()},
       {"needsNewerMacOS", updater.blockedRelease().has_value()},
       {"phase", toString(phase.kind)}});
  using Kind = AppUpdater::Phase::Kind;
  if (phase.kind == Kind::downloading) {
    json.set("receivedBytes", static_cast<long long>(phase.received));
    json.set("expectedBytes", static_cast<long long>(phase.expected));
  }
  if (phase.kind == Kind::ready) json.set("stagedVersion", phase.text);
  if (phase.kind == Kind::failed) json.set("error", phase.text);
  if (const auto checkedAt = feed.releaseCheckedAt()) json.set("lastCheckedAt", ISODate::plain(*checkedAt));
  return json;
}

}  // namespace

Handler systemUpdateHandler(AppServices& services) {
  return [updater = services.updater, feed = services.updateFeed](const ToolCall& call) -> JSONValue {
    const std::string action = call.args.requireString("action");
    if (action != "status" && action != "check" && action != "install")
      throw AgentError::badInput("status, check or install", "action");
    if (action == "status" || action == "check") {
      call.notes->markNoMutation();
      // A failed check still answers the status; the feed logs why.
      if (action == "check") feed->checkNow();
      return updateStatus(*updater, *feed);
    }

    const std::optional<UpdateRelease> pending = updater->pendingRelease();
    const AppUpdater::Phase phase = updater->phase();
    using Kind = AppUpdater::Phase::Kind;
    const std::optional<std::string> staged = phase.kind == Kind::ready ? std::optional(phase.text) : std::nullopt;
    if (!pending && !staged)
      throw AgentError::preconditionFailed(
          "no newer Tidewell release is published for this computer \u2014 system_update status says why", "up_to_date");
    if (phase.kind == Kind::downloading || phase.kind == Kind::verifying || updater->isInstalling())
      throw AgentError::preconditionFailed("the update is already downloading \u2014 poll system_update status",
                                           "in_progress");
    if (!flag(call.args, "confirm"))
      throw AgentError::confirmRequired(
          "system_update",
          JSONValue::object({{"action", "install"},
                             {"installed", updater->installed().version},
                             {"version", staged ? *staged : pending->version},
                             {"note", "Tidewell downloads and verifies the update, then quits and reopens on it: "
                                      "embedded agent sessions end, and the person is asked first if tasks are running"}}));
    updater->downloadAndStage();
    return JSONValue::object(
        {{"started", true},
         {"hint", "the app quits once the download is verified; reconnect afterwards and read system_update status"}});
  };
}

}  // namespace tw::AgentBindings::detail
