#pragma once
// The frame both pull sheets share: a 540-point column of header, a scrolling list of sections
// and a footer with Cancel and "Pull selected". Escape and Cancel ask the host to close; the
// sheet never closes by itself.
#include <QDialog>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tw {

class PullSheetFrame : public QDialog {
 public:
  PullSheetFrame(const std::string& objectName, const std::string& title, const std::string& subtitle,
                 int maxScrollHeight, std::function<void()> onClose, QWidget* parent);

  QPushButton* submitButton() const { return submit_; }
  // The list filtered to the chosen names, in the list's order; none when nothing is chosen.
  static std::optional<std::vector<std::string>> chosenInOrder(const std::vector<std::string>& list,
                                                               const std::set<std::string>& chosen);
  void reject() override;

 protected:
  QVBoxLayout* sections() const { return sections_; }
  // The submit button's text and state from the model's pull flag and the selection.
  void showSubmit(bool pulling, bool somethingSelected);
  virtual void submit() = 0;
  // Opens as tall as the sections need, up to the scroll area's limit.
  void showEvent(QShowEvent* event) override;
  const std::function<void()>& onClose() const { return onClose_; }

 private:
  std::function<void()> onClose_;
  QVBoxLayout* sections_;
  QScrollArea* scroll_;
  int maxScrollHeight_;
  QPushButton* submit_;
};

}  // namespace tw
