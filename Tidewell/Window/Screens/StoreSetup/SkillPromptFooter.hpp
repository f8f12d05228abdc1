#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

class QLabel;
class QPushButton;

namespace tw {

class SkillPromptModel;

// The bottom row of a sheet that starts a shipped skill: the failure, "Cancel", "Run without
// filling in" and "Run with these values". Disabled while the hand-off is sent.
class SkillPromptFooter final : public QWidget {
 public:
  SkillPromptFooter(std::shared_ptr<SkillPromptModel> model, std::function<std::string()> buildContext,
                    std::function<void()> onClose, QWidget* parent = nullptr);
  ~SkillPromptFooter() override;

 private:
  void refresh();

  std::shared_ptr<SkillPromptModel> model_;
  std::function<std::string()> buildContext_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  QWidget* errorRow_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* bare_;
  QPushButton* run_;
};

}  // namespace tw
