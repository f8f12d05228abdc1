#pragma once
// Where the guide reader stands: the page id kept in the window's settings under "guide.pageID"
// (so the next launch and other screens find it), the page it names, and each page's blocks,
// parsed once per process.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Guides/GuideContent.hpp"
#include "TWDomain/Guides/GuideMarkdown.hpp"
#include "TWDomain/Onboarding/SetupTask.hpp"

namespace tw {

class UserDefaults;

class GuideReaderModel {
 public:
  static constexpr const char* pageKey = "guide.pageID";

  // `defaults` may be null (the page then lives only in memory). `onPageChange` hears of every
  // change of the stored page id, whoever made it.
  GuideReaderModel(UserDefaults* defaults, std::function<void()> onPageChange);
  ~GuideReaderModel();
  GuideReaderModel(const GuideReaderModel&) = delete;
  GuideReaderModel& operator=(const GuideReaderModel&) = delete;

  std::string pageID() const;
  void setPageID(const std::string& id);
  // The page the id names, else the first page.
  const GuidePage& currentPage() const;
  std::size_t currentIndex() const;
  std::size_t pageCount() const;
  // One page back or forward; nothing past either end.
  void go(int step);

  // The page's blocks, parsed the first time the page is shown in this process.
  static const std::vector<GuideBlock>& blocks(const GuidePage& page);
  // The set-up task a page hands to the coding agent, if any.
  static std::optional<SetupTask> agentTask(const std::string& pageID);

 private:
  UserDefaults* defaults_;
  std::string memoryPageID_;
  std::function<void()> onPageChange_;
  std::uint64_t observer_ = 0;
};

}  // namespace tw
