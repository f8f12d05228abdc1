#pragma once
#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QLabel;
class QPlainTextEdit;

namespace tw {

class ContentUnavailableView;
class InlineNotice;

// What the sheet reads of the terminal session it was opened from, and how it hands the prompt
// over (the session starts itself when needed and reports its own failures).
struct SkillPromptSession {
  std::string displayName;
  std::string appID;
  std::filesystem::path cwd;
  std::optional<std::string> pkg;
  std::function<void(const std::string& prompt)> injectPrompt;
};

// The prompt builder as the sheet sees it: its feature keys, and a build that throws with a
// description the sheet shows.
struct SkillPromptSource {
  struct Response {
    bool skillAvailable = false;
    std::string prompt;
    std::vector<std::string> targetFiles;
  };
  std::vector<std::string> featureKeys;
  std::function<Response(const std::string& appID, const std::string& feature, const std::filesystem::path& cwd,
                         const std::optional<std::string>& pkg, const std::optional<std::string>& locale)>
      build;

  // The prompt builder over the shipped skills (none: the application's own skills folder).
  static SkillPromptSource fromPromptBuilder(std::optional<std::filesystem::path> skillsRoot = std::nullopt);
};

// Prepares one skill prompt for checking and types it into the session. The preview follows
// every change of template or locale; "Inject" is disabled while the prompt cannot be built.
class SkillPromptSheet final : public QDialog {
 public:
  static constexpr int sheetWidth = 680;
  static constexpr int sheetHeight = 520;

  SkillPromptSheet(SkillPromptSession session, SkillPromptSource source, QWidget* parent = nullptr);

  // The locale field's text trimmed of spaces and tabs; none when nothing is left.
  static std::optional<std::string> localeOf(const std::string& text);

 private:
  SkillPromptSource::Response buildPrompt() const;
  void refresh();
  void inject();

  SkillPromptSession session_;
  SkillPromptSource source_;
  QComboBox* template_;
  QLineEdit* locale_;
  QStackedLayout* preview_;
  InlineNotice* missingSkill_;
  QPlainTextEdit* prompt_;
  QLabel* targets_;
  ContentUnavailableView* failed_;
  QPushButton* inject_;
};

}  // namespace tw
