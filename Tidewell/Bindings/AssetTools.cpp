#include "Tidewell/Bindings/AssetTools.hpp"

#include <cstdlib>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "TWDomain/Assets/AssetsFlow.hpp"
#include "TWDomain/Assets/LauncherIcons.hpp"
#include "TWDomain/Handoffs/FeatureTourRuns.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWExecution/LockManager.hpp"
#include "Tidewell/Bindings/AssetRenderTool.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kContentLaneWait{20};

std::string platformName(Platform platform) { return std::string(toString(platform)); }

JSONValue assetFilesJSON(const std::vector<AssetFile>& files) {
  JSONValue::Array array;
  for (const AssetFile& file : files) array.push_back(file.toJSON());
  return JSONValue(std::move(array));
}

JSONValue slotFilesJSON(const AssetStore::SlotFiles& listing) {
  JSONValue::Object object;
  for (const auto& [slot, files] : listing) object.emplace(slot, assetFilesJSON(files));
  return JSONValue(std::move(object));
}

JSONValue countsJSON(const AssetStore::Counts& counts) {
  JSONValue::Object object;
  for (const auto& [slot, count] : counts) object.emplace(slot, JSONValue(count));
  return JSONValue(std::move(object));
}

std::int64_t sumOf(const AssetStore::Counts& counts) {
  std::int64_t total = 0;
  for (const auto& [slot, count] : counts) total += count;
  return total;
}

JSONValue stringsJSON(const std::vector<std::string>& values) {
  JSONValue::Array array;
  for (const auto& value : values) array.emplace_back(value);
  return JSONValue(std::move(array));
}

// A string argument trimmed, or "en-US" when absent or of another type.
std::string localeOrDefault(const ToolArguments& args) { return args.string("locale").value_or("en-US"); }

std::string expandedHome(const std::string& path) {
  if (!path.starts_with("~")) return path;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + path.substr(1);
}

// The store work of one call: blocking I/O on a thread of its own, store errors made agent errors.
template <class Work>
auto storeWork(Work&& work) {
  try {
    return BlockingIO::run(std::forward<Work>(work));
  } catch (const AgentError&) {
    throw;
  } catch (...) {
    throw AssetsFlow::agentError(std::current_exception());
  }
}

// The same inside the app's content lane.
template <class Work>
auto underContentLane(ProjectLanes& lanes, const ResolvedApp& app, const ToolCall& call, Work&& work) {
  return lanes.withLane({app.summary.id, ProjectLanes::Lane::content()}, kContentLaneWait,
                        [&] { return storeWork(work); }, call.cancellation);
}

std::string requireSlot(const ToolArguments& args) { return args.requireString("slot"); }

bool isInsideAny(const fs::path& file, const std::vector<fs::path>& roots) {
  for (const fs::path& root : roots) {
    try {
      PathContainment::resolve(root, file, "upload");
      return true;
    } catch (const std::exception&) {
    }
  }
  return false;
}

struct SlotSelection {
  std::vector<std::string> slots;
  std::optional<std::string> fileSlot;
  std::optional<std::string> fileName;
  bool oneFile() const { return fileSlot.has_value(); }
};

SlotSelection assetSlotSelection(const ToolArguments& args) {
  SlotSelection selection;
  if (const auto raw = args.value("slots"); raw && raw->arrayValue()) {
    selection.slots = args.stringArray("slots").value_or(std::vector<std::string>{});
    if (selection.slots.empty())
      throw AgentError::badInput("select at least one slot, or omit slots to select all", "slots");
  }
  selection.fileSlot = args.string("fileSlot");
  selection.fileName = args.string("fileName");
  if (selection.fileSlot.has_value() != selection.fileName.has_value())
    throw AgentError::badInput("fileSlot and fileName must be provided together", "fileName");
  return selection;
}

JSONValue launcherStateJSON(const LauncherIcons::State& state) {
  JSONValue::Array entries;
  for (const auto& entry : state.entries) {
    entries.push_back(JSONValue::object({{"group", entry.group},
                                         {"name", entry.name},
                                         {"path", entry.path},
                                         {"dim", JSONValue(entry.dim)},
                                         {"exists", entry.exists},
                                         {"status", toString(entry.status)}}));
  }
  return JSONValue::object(
      {{"source", state.source ? JSONValue::object({{"path", state.source->path}, {"sha256", state.source->sha256}})
                               : JSONValue()},
       {"inSync", state.inSync ? JSONValue(*state.inSync) : JSONValue()},
       {"note", state.note ? JSONValue(*state.note) : JSONValue()},
       {"entries", JSONValue(std::move(entries))}});
}

void throwDeployLockHeld(const LockManager& locks, const std::string& appId, const std::string& what) {
  for (const char* platform : {"android", "ios"}) {
    if (const auto holder = locks.holder(appId, platform)) {
      throw AgentError::conflict(std::string("a ") + platform + " deploy of " + appId + " is running — " + what,
                                 "lock_held",
                                 {{"jobId", holder->jobId ? JSONValue(*holder->jobId) : JSONValue()},
                                  {"lane", holder->lane ? JSONValue(*holder->lane) : JSONValue()}});
    }
  }
}

}  // namespace

const std::set<std::string>& assetToolNames() {
  static const std::set<std::string> names{"assets_get",     "assets_upload",         "assets_reorder",
                                           "assets_delete",  "assets_publish",        "assets_pull_to_source",
                                           "assets_mirror",  "assets_launcher_icons_install", "assets_render"};
  return names;
}

// ---- assets_get ----

Handler assetsGetHandler(detail::AppResolver resolver) {
  return [resolver](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const ResolvedApp app = resolver.resolve(appId);
    const std::optional<std::string> locale = args.string("locale");
    return BlockingIO::run([&] {
      const AssetStore store(app.root);
      JSONValue result = JSONValue::object(
          {{"appId", appId}, {"platform", platformName(platform)}, {"slotOrder", stringsJSON(AssetSlots::order(platform))}});
      if (args.includes("source") || args.includes("published")) {
        auto [sources, published] = store.listPublished(platform);
        if (args.includes("source")) result.set("source", slotFilesJSON(sources));
        if (args.includes("published")) {
          JSONValue::Object locales;
          for (const auto& [code, listing] : published)
            if (!locale || *locale == code) locales.emplace(code, slotFilesJSON(listing));
          result.set("published", JSONValue(std::move(locales)));
        }
      }
      if (args.includes("specs")) {
        JSONValue::Object specs;
        for (const auto& [slot, spec] : AssetSlots::specs(platform)) specs.emplace(slot, spec.toJSON());
        result.set("specs", JSONValue(std::move(specs)));
      }
      if (args.includes("launcher_icons")) result.set("launcherIcons", launcherStateJSON(LauncherIcons::state(app.root, platform)));
      if (args.includes("feature_tours")) result.set("featureTours", FeatureTourRuns::listJSON(app.root));
      return result;
    });
  };
}

// ---- assets_upload ----

Handler assetsUploadHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes, fs::path uploadsTmp) {
  return [resolver, lanes, uploadsTmp](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const std::string slot = requireSlot(args);
    if (!AssetSlots::spec(platform, slot)) {
      std::string known;
      for (const auto& name : AssetSlots::order(platform)) known += (known.empty() ? "" : ", ") + name;
      throw AgentError::badInput("unknown " + platformName(platform) + " slot " + slot + "; known: " + known, "slot");
    }
    const std::vector<std::string> paths = args.stringArray("files").value_or(std::vector<std::string>{});
    if (paths.empty()) throw AgentError::badInput("at least one absolute png/jpg path", "files");
    const std::optional<std::int64_t> index = args.intValue("index");
    if (index && paths.size() > 1) throw AgentError::badInput("a seat index applies to a single file", "index");
    const ResolvedApp app = resolver.resolve(appId);
    const std::string locale = localeOrDefault(args);
    std::vector<fs::path> files;
    for (const std::string& path : paths) {
      files.emplace_back(expandedHome(path));
      std::error_code error;
      if (!fs::exists(files.back(), error)) throw AgentError::notFound("file", files.back().string());
    }
    // An agent names files to read: only those inside the project or the upload scratch folder.
    for (const fs::path& file : files) {
      if (!isInsideAny(file, {app.root, uploadsTmp}))
        throw AgentError::badInput("file outside the project and the upload folder: " + file.string(), "files");
    }
    const AssetStore store(app.root);
    const AssetsFlow::UploadReport report = underContentLane(*lanes, app, call, [&] {
      return AssetsFlow::upload(store, platform, slot, files, locale, index);
    });
    const auto summary = AssetsFlow::uploadErrorSummary(report);
    return JSONValue::object({{"appId", appId},
                              {"platform", platformName(platform)},
                              {"slot", slot},
                              {"locale", locale},
                              {"saved", assetFilesJSON(report.saved)},
                              {"errors", stringsJSON(report.errors)},
                              {"rejected", stringsJSON(report.rejected)},
                              {"unreadable", stringsJSON(report.unreadable)},
                              {"slotError", summary ? JSONValue(*summary) : JSONValue()}});
  };
}

// ---- assets_reorder ----

Handler assetsReorderHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes) {
  return [resolver, lanes](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const std::string slot = requireSlot(args);
    const auto from = args.intValue("fromIndex");
    const auto to = args.intValue("toIndex");
    if (!from || !to || *from < 0 || *to < 0)
      throw AgentError::badInput("fromIndex and toIndex are required seat indexes", "fromIndex");
    const ResolvedApp app = resolver.resolve(appId);
    const std::string locale = localeOrDefault(args);
    const AssetStore store(app.root);
    const std::vector<AssetFile> files = underContentLane(*lanes, app, call, [&] {
      store.swapSources(slot, locale, *from, *to, platform);
      auto listing = store.listSources(platform);
      return AssetsFlow::filesForLocale(listing[slot], locale);
    });
    return JSONValue::object({{"appId", appId}, {"slot", slot}, {"locale", locale}, {"files", assetFilesJSON(files)}});
  };
}

// ---- assets_delete ----

Handler assetsDeleteHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes) {
  return [resolver, lanes](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const std::string slot = requireSlot(args);
    const std::optional<std::string> filename = args.string("filename");
    const bool published = args.boolValue("published", false);
    const std::string locale = localeOrDefault(args);
    const ResolvedApp app = resolver.resolve(appId);
    const AssetStore store(app.root);

    const std::vector<std::string> preview = storeWork([&] {
      if (filename) return std::vector<std::string>{*filename};
      std::vector<AssetFile> files;
      if (published) {
        auto listing = store.listPublishedLocale(locale, platform);
        files = listing[slot];
      } else {
        auto listing = store.listSources(platform);
        files = AssetsFlow::localeOwnFiles(listing[slot], locale);
      }
      std::vector<std::string> names;
      for (const auto& file : files) names.push_back(file.filename);
      return names;
    });
    if (preview.empty()) throw AgentError::notFound("asset", slot);
    if (!args.boolValue("confirm", false)) {
      throw AgentError::confirmRequired(
          "assets_delete", JSONValue::object({{"slot", slot},
                                              {"tree", published ? "published" : "source"},
                                              {"locale", locale},
                                              {"files", stringsJSON(preview)}}));
    }
    const AssetsFlow::DeleteReport report = underContentLane(*lanes, app, call, [&] {
      if (!filename) return AssetsFlow::deleteFiles(store, platform, slot, locale, published);
      if (published) {
        store.deletePublished(locale, slot, *filename, platform);
      } else {
        store.deleteSource(slot, *filename, platform);
      }
      return AssetsFlow::DeleteReport{{*filename}, {}};
    });
    return JSONValue::object({{"deleted", stringsJSON(report.deleted)}, {"failures", stringsJSON(report.failures)}});
  };
}

// ---- assets_publish ----

Handler assetsPublishHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes) {
  return [resolver, lanes](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const SlotSelection selection = assetSlotSelection(args);
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const std::string locale = args.requireString("locale");
    const ResolvedApp app = resolver.resolve(appId);
    const AssetStore store(app.root);
    if (selection.oneFile()) {
      const AssetFile pushed = underContentLane(*lanes, app, call, [&] {
        return store.pushToPublished(locale, *selection.fileSlot, *selection.fileName, platform);
      });
      return JSONValue::object({{"locale", locale}, {"pushed", assetFilesJSON({pushed})}});
    }
    const AssetsFlow::PublishReport report =
        underContentLane(*lanes, app, call, [&] { return AssetsFlow::publish(store, platform, locale, selection.slots); });
    return JSONValue::object({{"locale", locale},
                              {"copied", JSONValue(report.copiedTotal())},
                              {"skipped", JSONValue(report.skippedTotal())},
                              {"counts", countsJSON(report.counts)},
                              {"skippedBySlot", countsJSON(report.skipped)}});
  };
}

// ---- assets_pull_to_source ----

Handler assetsPullToSourceHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes) {
  return [resolver, lanes](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const SlotSelection selection = assetSlotSelection(args);
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const std::string locale = args.requireString("locale");
    const ResolvedApp app = resolver.resolve(appId);
    if (!args.boolValue("confirm", false)) {
      const std::vector<std::string>& slots =
          selection.oneFile() ? std::vector<std::string>{*selection.fileSlot}
                              : (selection.slots.empty() ? AssetSlots::order(platform) : selection.slots);
      throw AgentError::confirmRequired(
          "assets_pull_to_source",
          JSONValue::object({{"locale", locale},
                             {"overwrites", "source files with the published ones (no snapshot)"},
                             {"slots", stringsJSON(slots)},
                             {"file", selection.fileName ? JSONValue(*selection.fileName) : JSONValue()}}));
    }
    const AssetStore store(app.root);
    if (selection.oneFile()) {
      const AssetFile pulled = underContentLane(*lanes, app, call, [&] {
        return store.pullToSource(locale, *selection.fileSlot, *selection.fileName, platform);
      });
      return JSONValue::object({{"locale", locale}, {"pulled", assetFilesJSON({pulled})}});
    }
    const AssetStore::Counts counts =
        underContentLane(*lanes, app, call, [&] { return store.pullAllToSource(locale, selection.slots, platform); });
    return JSONValue::object({{"locale", locale}, {"copied", JSONValue(sumOf(counts))}, {"counts", countsJSON(counts)}});
  };
}

// ---- assets_mirror ----

Handler assetsMirrorHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes) {
  return [resolver, lanes](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string toText = args.requireString("toPlatform");
    if (toText != "android" && toText != "ios") throw AgentError::badInput("android or ios", "toPlatform");
    const Platform to = toText == "android" ? Platform::android : Platform::ios;
    const Platform from = to == Platform::android ? Platform::ios : Platform::android;
    const std::optional<std::string> fromSlot = args.string("fromSlot");
    const std::optional<std::string> fromFilename = args.string("fromFilename");
    const ResolvedApp app = resolver.resolve(appId);
    const AssetStore store(app.root);
    const std::int64_t overwriteCount =
        BlockingIO::run([&] { return store.mirrorTargetFileCount(from, to, fromSlot, fromFilename); });
    const JSONValue preview = JSONValue::object({{"from", platformName(from)},
                                                 {"to", platformName(to)},
                                                 {"fromSlot", fromSlot ? JSONValue(*fromSlot) : JSONValue()},
                                                 {"fromFilename", fromFilename ? JSONValue(*fromFilename) : JSONValue()},
                                                 {"overwriteCount", JSONValue(overwriteCount)}});
    if (args.boolValue("dryRun", true)) return preview;
    if (!args.boolValue("confirm", false)) throw AgentError::confirmRequired("assets_mirror", preview);
    const AssetStore::Counts counts =
        underContentLane(*lanes, app, call, [&] { return store.mirror(from, to, fromSlot, fromFilename); });
    return JSONValue::object({{"from", platformName(from)},
                              {"to", platformName(to)},
                              {"written", JSONValue(sumOf(counts))},
                              {"counts", countsJSON(counts)}});
  };
}

// ---- assets_launcher_icons_install ----

Handler assetsLauncherIconsInstallHandler(detail::AppResolver resolver, std::shared_ptr<ProjectLanes> lanes,
                                          std::shared_ptr<const LockManager> locks) {
  return [resolver, lanes, locks](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const ResolvedApp app = resolver.resolve(appId);
    throwDeployLockHeld(*locks, app.summary.id, "its project files can't be rewritten under it");
    const LauncherIcons::InstallResult result =
        lanes->withLane({app.summary.id, ProjectLanes::Lane::tree()}, kContentLaneWait,
                        [&] { return storeWork([&] { return LauncherIcons::install(app.root, platform); }); },
                        call.cancellation);
    return JSONValue::object({{"appId", appId},
                              {"platform", platformName(platform)},
                              {"installed", JSONValue(result.installed)},
                              {"sha256", result.sha256}});
  };
}

void registerAssetTools(ToolRegistry& registry, AppServices& services) {
  const detail::AppResolver resolver{services.scanner, services.configStore};
  const auto lanes = services.projectLanes;
  registry.registerHandler("assets_get", assetsGetHandler(resolver));
  registry.registerHandler("assets_upload", assetsUploadHandler(resolver, lanes, services.paths.uploadsTempDirectory()));
  registry.registerHandler("assets_reorder", assetsReorderHandler(resolver, lanes));
  registry.registerHandler("assets_delete", assetsDeleteHandler(resolver, lanes));
  registry.registerHandler("assets_publish", assetsPublishHandler(resolver, lanes));
  registry.registerHandler("assets_pull_to_source", assetsPullToSourceHandler(resolver, lanes));
  registry.registerHandler("assets_mirror", assetsMirrorHandler(resolver, lanes));
  registry.registerHandler("assets_launcher_icons_install",
                           assetsLauncherIconsInstallHandler(resolver, lanes, services.locks));
  RenderToolDeps render;
  render.resolver = resolver;
  render.locks = services.locks;
  render.uploadsTmp = services.paths.uploadsTempDirectory();
  render.jobs = services.jobs;
  render.lanes = lanes;
  render.rescan = [box = services.rescanBox] { (*box)(); };
  render.bundledSkills = [skills = services.bundledSkillsDirectory()] { return skills; };
  registry.registerHandler("assets_render", assetsRenderHandler(std::move(render)));
}

}  // namespace tw::AgentBindings
