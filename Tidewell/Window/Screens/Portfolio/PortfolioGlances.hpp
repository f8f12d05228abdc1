#pragma once
#include <QImage>
#include <QObject>
#include <QString>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Developer/GitStatus.hpp"

namespace tw {

class AppServices;
class GitStatusCache;

// App icons and git glances, read off the GUI thread only for the apps a view asks about while
// painting them: a portfolio of thousands never queues thousands of reads. Each answer is kept,
// and announced with the app's id so that only its row repaints.
class PortfolioGlances final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t iconCapacity = 512;

  explicit PortfolioGlances(const std::shared_ptr<AppServices>& services, QObject* parent = nullptr);

  // The decoded icon at `pixels`, or none while it loads or when there is none (the view then
  // draws the glyph placeholder).
  std::optional<QImage> icon(const AppSummary& app, int pixels);
  // The repository's status, or none while it loads (and without services).
  std::optional<GitStatus> git(const AppSummary& app);
  // A repository changed: its apps' glances are read again when next painted.
  void forgetGit(const std::string& repoRoot);

  std::size_t iconRequests() const { return iconRequests_; }
  std::size_t gitRequests() const { return gitRequests_; }

 Q_SIGNALS:
  void glanceReady(const QString& appId);

 private:
  using IconKey = std::tuple<std::string, double, int>;

  std::shared_ptr<GitStatusCache> gitCache_;
  std::map<IconKey, std::optional<QImage>> icons_;
  std::set<IconKey> iconsLoading_;
  std::map<std::string, GitStatus> git_;  // by project path
  std::set<std::string> gitLoading_;
  std::size_t iconRequests_ = 0;
  std::size_t gitRequests_ = 0;
};

}  // namespace tw
