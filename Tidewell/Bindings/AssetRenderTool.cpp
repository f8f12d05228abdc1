#include "Tidewell/Bindings/AssetRenderTool.hpp"

#include <cstdlib>
#include <stop_token>
#include <thread>

#include "TWCore/BlockingIO.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/AssetsFlow.hpp"
#include "TWDomain/Assets/ChromiumPageRasterizer.hpp"
#include "TWDomain/Assets/StoreAssetRenderError.hpp"
#include "TWDomain/Assets/StoreAssetRenderer.hpp"
#include "TWDomain/ProjectJSONFile.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kRenderLaneWait{20};
constexpr std::int64_t kMaxConfigFileBytes = 4 * 1024 * 1024;

AgentError renderAgentError(const StoreAssetRenderError& error) {
  using Kind = StoreAssetRenderError::Kind;
  const std::string message = error.what();
  switch (error.kind()) {
    case Kind::templatesMissing:
      return AgentError::notConfigured(message, "skills");
    case Kind::engine:
    case Kind::rasterize:
    case Kind::cancelled:
      return AgentError::preconditionFailed(message, "render_failed");
    case Kind::templateFailed:
      return AgentError::badInput(message, "config");
    case Kind::invalidConfig: {
      std::vector<AgentError::Finding> findings;
      for (const std::string& problem : error.payload()) findings.push_back({"config", problem, "error"});
      return AgentError::validationFailed(findings);
    }
    case Kind::foreignConfig:
    case Kind::noSavedConfig:
      return AgentError::preconditionFailed(message, "no_asset_config");
    case Kind::nothingToRender:
      return AgentError::badInput(message, "only");
  }
  return AgentError::preconditionFailed(message, "render_failed");
}

std::string joinedWords(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) out += (i ? separator : "") + words[i];
  return out;
}

std::string expandedTilde(const std::string& path) {
  if (!path.starts_with("~")) return path;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + path.substr(1);
}

JSONValue configFromArguments(const ToolArguments& args, const fs::path& projectRoot) {
  if (const auto path = args.string("configPath")) {
    const fs::path file(expandedTilde(*path));
    const auto bytes = assetfs::readRegularFile(file, kMaxConfigFileBytes);
    if (!bytes) throw AgentError::notFound("file", file.string());
    try {
      return JSONValue::parse(*bytes);
    } catch (const JSONParseError&) {
      throw AgentError::badInput(file.string() + " is not valid JSON", "configPath");
    }
  }
  if (auto inline_ = args.value("config"); inline_ && inline_->objectValue()) return *inline_;
  return StoreAssetRenderer::loadSavedConfig(projectRoot);
}

void refuseWhileDeploying(const LockManager& locks, const std::string& appId, const std::string& tail, bool withLane) {
  for (const char* platform : {"android", "ios"}) {
    if (const auto holder = locks.holder(appId, platform)) {
      JSONValue::Object detail{{"jobId", holder->jobId ? JSONValue(*holder->jobId) : JSONValue()}};
      if (withLane) detail.emplace("lane", holder->lane ? JSONValue(*holder->lane) : JSONValue());
      throw AgentError::conflict(std::string("a ") + platform + " deploy of " + appId + " is running — " + tail,
                                 "lock_held", std::move(detail));
    }
  }
}

struct RenderJob {
  RenderToolDeps deps;
  std::string jobId;
  std::string appId;       // as the agent sent it
  std::string laneAppId;   // the resolved app's id
  fs::path projectRoot;
  fs::path staging;
  StoreAssetPlan plan;
  std::shared_ptr<StoreAssetRenderer> renderer;
  JSONValue config;
  bool persist = true;
  std::stop_source stop;

  void append(JobEvent event) const { deps.jobs->append(jobId, std::move(event)); }
  void log(const std::string& line) const { append(JobEvent::log(JobEvent::Stream::meta, line)); }

  void run() {
    std::unique_ptr<PageRasterizer> rasterizer;
    try {
      append(JobEvent::status("queued"));
      rasterizer = deps.makeRasterizer();
      append(JobEvent::status("rendering", std::nullopt, std::nullopt,
                              {{"pages", std::to_string(plan.items.size())}}));
      const auto output = renderer->render(
          plan, staging, *rasterizer,
          [&](std::int64_t index, std::int64_t total, const std::string& label) {
            log("[" + std::to_string(index + 1) + "/" + std::to_string(total) + "] " + label);
          },
          stop.get_token());
      rasterizer.reset();
      if (stop.stop_requested()) throw StoreAssetRenderError::cancelled();

      append(JobEvent::status("promoting"));
      const auto promoted = deps.lanes->withLane({laneAppId, ProjectLanes::Lane::content()}, kRenderLaneWait, [&] {
        return BlockingIO::run([&] {
          return StoreAssetRenderer::promote(plan, output.staged, StoreAssetRenderer::storeAssetsDirectory(projectRoot));
        });
      });
      std::vector<std::string> platforms;
      if (output.launcherMaster) {
        append(JobEvent::status("launcher"));
        refuseWhileDeploying(*deps.locks, laneAppId, "its project files can't be rewritten under it", true);
        const auto installed = deps.lanes->withLane({laneAppId, ProjectLanes::Lane::tree()}, kRenderLaneWait, [&] {
          return BlockingIO::run(
              [&] { return StoreAssetRenderer::installLauncherIcon(*output.launcherMaster, projectRoot); });
        });
        for (const Platform platform : installed) platforms.emplace_back(toString(platform));
      }
      if (persist) {
        try {
          const auto kept = BlockingIO::run(
              [&] { return StoreAssetRenderer::saveConfig(config, projectRoot, std::chrono::system_clock::now()); });
          if (kept) log("kept the previous .skill-config.json (another pipeline's) as " + kept->filename().string());
        } catch (const ProjectJSONFile::Unreadable& unreadable) {
          // The render stands; the file it would have replaced is the user's to repair.
          log(std::string("the config was not saved: ") + unreadable.what());
        }
      }
      if (deps.rescan) deps.rescan();
      if (!output.missingFonts.empty())
        log("fonts that fell back to a system font: " + joinedWords(output.missingFonts, ", "));
      log("wrote " + std::to_string(promoted.written.size()) + " file(s) under store-assets/; removed " +
          std::to_string(promoted.removedStale.size()) + " stale; launcher icons: " +
          (platforms.empty() ? std::string("skipped") : joinedWords(platforms, ", ")));
      append(JobEvent::status("done", std::nullopt, std::nullopt,
                              {{"written", std::to_string(promoted.written.size())},
                               {"removedStale", std::to_string(promoted.removedStale.size())},
                               {"launcherIcons", joinedWords(platforms, ",")},
                               {"missingFonts", joinedWords(output.missingFonts, ",")}}));
      append(JobEvent::done(0));
    } catch (const std::exception& error) {
      rasterizer.reset();
      append(JobEvent::error(stop.stop_requested() ? std::string("cancelled") : std::string(error.what())));
    }
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  }
};

}  // namespace

Handler assetsRenderHandler(RenderToolDeps deps) {
  if (!deps.makeRasterizer) {
    deps.makeRasterizer = [] {
      return std::make_unique<ChromiumPageRasterizer>(std::chrono::seconds(45), std::chrono::milliseconds(300));
    };
  }
  return [deps](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = deps.resolver.resolve(appId);
    const auto skills = deps.bundledSkills ? deps.bundledSkills() : std::nullopt;
    if (!skills) throw AgentError::notConfigured("the bundled skills are missing — reinstall Tidewell", "skills");
    const fs::path script = *StoreAssetRenderer::templatesScriptURL(*skills / "skills");

    std::shared_ptr<StoreAssetRenderer> renderer;
    StoreAssetPlan plan;
    JSONValue config;
    try {
      config = BlockingIO::run([&] { return configFromArguments(args, app.root); });
      std::optional<StoreAssetOnly> filter;
      if (const auto only = args.value("only"); only && only->objectValue()) {
        const auto problems = StoreAssetOnly::parse(&*only);
        if (!problems.empty()) throw AgentError::badInput(joinedWords(problems, "; "), "only");
        filter = StoreAssetOnly::fromJSON(&*only);
      }
      renderer = BlockingIO::run([&] { return std::shared_ptr<StoreAssetRenderer>(StoreAssetRenderer::make(script, config, app.root, filter)); });
      plan = BlockingIO::run([&] { return renderer->plan(); });
    } catch (const StoreAssetRenderError& error) {
      throw renderAgentError(error);
    } catch (const ProjectJSONFile::Unreadable& unreadable) {
      throw ProjectJSONFile::agentError(unreadable);
    }
    const bool persist = args.boolValue("persist", true);
    if (args.boolValue("dryRun", false)) {
      JSONValue::Array files;
      for (const auto& item : plan.items) files.emplace_back("store-assets/" + item.relativePath);
      JSONValue::Array locales;
      for (const auto& locale : plan.locales) locales.emplace_back(locale);
      return JSONValue::object({{"appId", appId},
                                {"dryRun", true},
                                {"files", JSONValue(std::move(files))},
                                {"locales", JSONValue(std::move(locales))},
                                {"installLauncherIcons", plan.installLauncher}});
    }
    refuseWhileDeploying(*deps.locks, app.summary.id, "render after it finishes", false);

    auto job = std::make_shared<RenderJob>();
    job->deps = deps;
    job->appId = appId;
    job->laneAppId = app.summary.id;
    job->projectRoot = app.root;
    job->staging = deps.uploadsTmp / ("render-" + newUUIDUppercase());
    job->plan = plan;
    job->renderer = renderer;
    job->config = config;
    job->persist = persist;
    const std::weak_ptr<RenderJob> cancelTarget = job;
    job->jobId = deps.jobs
                     ->create("assets_render", {{"appId", appId}},
                              [cancelTarget] {
                                if (auto target = cancelTarget.lock()) return target->stop.request_stop();
                                return false;
                              })
                     .id;
    std::thread([job] { job->run(); }).detach();
    return JSONValue::object(
        {{"jobId", job->jobId}, {"appId", appId}, {"pages", JSONValue(static_cast<std::int64_t>(plan.items.size()))}});
  };
}

}  // namespace tw::AgentBindings
