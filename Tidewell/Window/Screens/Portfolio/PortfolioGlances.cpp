#include "Tidewell/Window/Screens/Portfolio/PortfolioGlances.hpp"

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/GitStatusCache.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/ThumbnailStore.hpp"

namespace tw {

PortfolioGlances::PortfolioGlances(const std::shared_ptr<AppServices>& services, QObject* parent)
    : QObject(parent), gitCache_(services ? services->gitStatusCache : nullptr) {}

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
  if (!gitCache_) return std::nullopt;
  if (const auto found = git_.find(app.path); found != git_.end()) return found->second;
  if (!gitLoading_.insert(app.path).second) return std::nullopt;
  ++gitRequests_;
  const QString appId = QString::fromStdString(app.id);
  const std::string path = app.path;
  // Only the cache rides along: the container is never released on a pool thread.
  OffGuiRunner::shared().run<GitStatus>(
      this, "git:" + path, [cache = gitCache_, path](std::stop_token) { return cache->status(path, false); },
      [this, path, appId](GitStatus status) {
        gitLoading_.erase(path);
        git_[path] = std::move(status);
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
