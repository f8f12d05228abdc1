#pragma once
// The bottom strip of a structured agent conversation: the message field with its slash-command
// list, the attached images, attach, stop and send, and a footer with the hints, the model and the
// money spent. Draft and attachments live in the session model; the strip keeps no state.
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QFileDialog;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace tw {

class TerminalSessionModel;
class ToastPresenter;

// Return sends (never during an input-method composition), Alt- or Shift-Return breaks the line,
// Tab takes the first suggestion when there is one.
class ComposerField final : public QPlainTextEdit {
 public:
  explicit ComposerField(QWidget* parent = nullptr);
  std::function<void()> onSend;
  std::function<bool()> onTab;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  bool composing_ = false;
};

class ComposerView final : public QWidget {
 public:
  explicit ComposerView(TerminalSessionModel& model, QWidget* parent = nullptr);

  ComposerField* field() const { return field_; }
  void render();
  void send();
  void stop();
  bool applyFirstSuggestion();
  void applySlashCommand(const std::string& name);
  // Checks the files off the GUI thread; refused ones are named in a toast.
  void addImages(const std::vector<std::string>& paths);
  void removeAttachment(const std::string& path);
  void pickImages();
  QFileDialog* picker() const { return picker_; }

 private:
  void renderSuggestions();
  void renderAttachments();
  void fitFieldHeight();

  TerminalSessionModel& model_;
  QWidget* suggestions_ = nullptr;
  QVBoxLayout* suggestionRows_ = nullptr;
  std::vector<std::string> shownSuggestions_;
  QWidget* attachments_ = nullptr;
  QHBoxLayout* chips_ = nullptr;
  std::vector<std::string> shownAttachments_;
  ComposerField* field_ = nullptr;
  QToolButton* attach_ = nullptr;
  QToolButton* stop_ = nullptr;
  QToolButton* send_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* modelName_ = nullptr;
  QLabel* cost_ = nullptr;
  QFileDialog* picker_ = nullptr;
  bool writingDraft_ = false;
};

}  // namespace tw
