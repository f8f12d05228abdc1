#pragma once
// A labelled text input with a character counter beside its label ("28/30"): a one-line field, or
// a multi-line editor for more rows. The count is the store's (Unicode scalars, trailing line
// breaks dropped), so an emoji counts once and a decomposed accent twice, whatever Qt stores.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tw {

class CharacterCounter;
class TWEditorChrome;

class CountedField final : public QWidget {
 public:
  struct Options {
    // 1: a one-line field; more: an editor at least rows × 18 + 12 high.
    int rows = 1;
    bool monospaced = false;
    // Editors whose text cannot be sent over the limit turn their border red there.
    bool invalidOverLimit = false;
  };

  CountedField(const std::string& label, std::int64_t limit, Options options, QWidget* parent = nullptr);

  std::string value() const;
  // Replaces the text without calling the change action (loading is not an edit).
  void setValue(const std::string& value);
  void setLimit(std::int64_t limit);
  // Called with the whole new text on every edit the person makes.
  void setOnChange(std::function<void(const std::string&)> onChange) { onChange_ = std::move(onChange); }
  // Names the input (its accessibility identifier).
  void setInputObjectName(const QString& name);
  // Puts a control between the label and the counter (Generate, Pull, a badge).
  void addHeadingAccessory(QWidget* accessory);

  std::int64_t count() const;
  std::int64_t limit() const { return limit_; }
  bool overLimit() const { return count() > limit_; }

  QLabel* label() const { return label_; }
  CharacterCounter* counter() const { return counter_; }
  // The one-line field, or none for an editor; the editor, or none for a field.
  QLineEdit* lineEdit() const { return lineEdit_; }
  QPlainTextEdit* editor() const { return editor_; }
  QWidget* input() const;

 private:
  void edited();
  void recount();

  std::int64_t limit_;
  Options options_;
  QLabel* label_;
  CharacterCounter* counter_;
  QHBoxLayout* heading_;
  QLineEdit* lineEdit_ = nullptr;
  QPlainTextEdit* editor_ = nullptr;
  TWEditorChrome* chrome_ = nullptr;
  bool loading_ = false;
  std::function<void(const std::string&)> onChange_;
};

}  // namespace tw
