#include "Tidewell/Window/Screens/Portfolio/PortfolioGlances.hpp"

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/ThumbnailStore.hpp"

namespace tw {

PortfolioGlances::PortfolioGlances(std::shared_ptr<AppServices> services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

std::optional<QImage> PortfolioGlances::icon(const AppSummary& app, int pixels) {
  if (!app.iconPath) return std::nullopt;
  const IconKey key{*app.iconPath, app.iconMtime.value_or(0), pixels};
  if (const auto found = icons_.find(key); found != icons_.end()) return found->second;
  if (!iconsLoading_.insert(key).second) return std::nullopt;
  ++iconRequests_;
  const std::string path = *app.iconPath;
  const QString appId = QString::fromStdString(app.id);
  OffGuiRunner::thumbnails().run<std::optional<QImage>>(
      this, "icon:" + path + ":" + std::to_string(pixels),
      [path, pixels](std::stop_token) { return ThumbnailStore::shared().image(path, pixels); },
      [this, key, appId](std::optional<QImage> image) {
        iconsLoading_.erase(key);
        if (icons_.size() >= iconCapacity) icons_.clear();  // a full cache starts over
        icons_[key] = std::move(image);
        Q_EMIT glanceReady(appId);
      });
  return std::nullopt;
}

std::optional<GitStatus> PortfolioGlances::git(const AppSummary& app) {
  if (!services_) return std::nullopt;
  if (const auto found = git_.find(app.path); found != git_.end()) return found->second;
  if (!gitLoading_.insert(app.path).second) return std::nullopt;
  ++gitRequests_;
  const QString appId = QString::fromStdString(app.id);
  std::weak_ptr<AppServices> weak = services_;
  const std::string path = app.path;
  OffGuiRunner::shared().run<std::optional<GitStatus>>(
      this, "git:" + path,
      [weak, path](std::stop_token) -> std::optional<GitStatus> {
        const auto services = weak.lock();
        if (!services) return std::nullopt;
        return services->gitStatus(path, false);
      },
      [this, path, appId](std::optional<GitStatus> status) {
        gitLoading_.erase(path);
        if (!status) return;
        git_[path] = std::move(*status);
        Q_EMIT glanceReady(appId);
      });
  return std::nullopt;
}

void PortfolioGlances::forgetGit(const std::string& repoRoot) {
  for (auto it = git_.begin(); it != git_.end();) {
    const bool inRepo = it->second.repoRoot ? *it->second.repoRoot == repoRoot : it->first == repoRoot;
    it = inRepo ? git_.erase(it) : std::next(it);
  }
}

}  // namespace tw
