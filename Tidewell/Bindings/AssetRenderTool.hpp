#pragma once
// assets_render: plans store art from the shipped templates and renders it in a background job.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {

class JobManager;
class LockManager;
class PageRasterizer;
class ProjectLanes;

namespace AgentBindings {

struct RenderToolDeps {
  detail::AppResolver resolver;
  std::shared_ptr<const LockManager> locks;
  std::filesystem::path uploadsTmp;
  std::shared_ptr<JobManager> jobs;
  std::shared_ptr<ProjectLanes> lanes;
  std::function<void()> rescan;
  // The shipped skills folder ("TWSkills"), or nothing when the skills are missing.
  std::function<std::optional<std::filesystem::path>()> bundledSkills;
  // Makes the job's page rasterizer; by default headless Chromium with the 45 s page time-out.
  std::function<std::unique_ptr<PageRasterizer>()> makeRasterizer;
};

Handler assetsRenderHandler(RenderToolDeps deps);

}  // namespace AgentBindings
}  // namespace tw
