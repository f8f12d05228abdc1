#include "Tidewell/Window/Screens/Guide/GuideReaderModel.hpp"

#include <map>

#include "Platform/UserDefaults.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

GuideReaderModel::GuideReaderModel(UserDefaults* defaults, std::function<void()> onPageChange)
    : defaults_(defaults), onPageChange_(std::move(onPageChange)) {
  if (!defaults_) return;
  // Observers may hear of a change on the thread that made it; the window makes them on its own.
  observer_ = defaults_->addObserver([this](const std::string& key) {
    if (key == pageKey && onPageChange_) onPageChange_();
  });
}

GuideReaderModel::~GuideReaderModel() {
  if (defaults_) defaults_->removeObserver(observer_);
}

std::string GuideReaderModel::pageID() const {
  if (defaults_) {
    if (auto stored = defaults_->string(pageKey)) return *stored;
  } else if (!memoryPageID_.empty()) {
    return memoryPageID_;
  }
  const auto ids = GuideContent::pageIDs();
  return ids.empty() ? std::string() : ids.front();
}

void GuideReaderModel::setPageID(const std::string& id) {
  if (!defaults_) {
    if (id == pageID()) return;
    memoryPageID_ = id;
    if (onPageChange_) onPageChange_();
    return;
  }
  // The defaults tell the observer only when the stored value changed.
  defaults_->set(pageKey, JSONValue(id));
}

const GuidePage& GuideReaderModel::currentPage() const {
  if (const GuidePage* page = GuideContent::page(pageID())) return *page;
  return GuideContent::pages().front();
}

std::size_t GuideReaderModel::currentIndex() const {
  const auto ids = GuideContent::pageIDs();
  const std::string& id = currentPage().id;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return i;
  return 0;
}

std::size_t GuideReaderModel::pageCount() const { return GuideContent::pages().size(); }

void GuideReaderModel::go(int step) {
  const long long target = static_cast<long long>(currentIndex()) + step;
  if (target < 0 || target >= static_cast<long long>(pageCount())) return;
  setPageID(GuideContent::pages()[static_cast<std::size_t>(target)].id);
}

const std::vector<GuideBlock>& GuideReaderModel::blocks(const GuidePage& page) {
  // The GUI thread alone reads and fills it; the page table never changes while the process runs.
  static std::map<std::string, std::vector<GuideBlock>> cache;
  auto found = cache.find(page.id);
  if (found == cache.end()) found = cache.emplace(page.id, GuideMarkdown::parse(page.body)).first;
  return found->second;
}

std::optional<SetupTask> GuideReaderModel::agentTask(const std::string& pageID) {
  static const std::map<std::string, SetupTask> tasks = {
      {"getting-started", SetupTask::getStarted}, {"setting-up", SetupTask::getStarted},
      {"setting-up-android", SetupTask::getStarted}, {"setting-up-ios", SetupTask::getStarted},
      {"full-cycle", SetupTask::getStarted}, {"extra-features", SetupTask::extras},
      {"troubleshooting", SetupTask::doctor},
  };
  const auto found = tasks.find(pageID);
  if (found == tasks.end()) return std::nullopt;
  return found->second;
}

}  // namespace tw
