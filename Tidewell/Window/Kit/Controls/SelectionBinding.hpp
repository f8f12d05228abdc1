#pragma once
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace tw {

// A two-way binding to a value that lives with the caller: the controls read and write it only
// through these two functions.
template <class Value>
struct Binding {
  std::function<Value()> get;
  std::function<void(const Value&)> set;

  // A binding over a value held in a shared cell (screens that keep the value themselves).
  static Binding holding(std::shared_ptr<Value> cell) {
    return {[cell] { return *cell; }, [cell](const Value& value) { *cell = value; }};
  }
};

// One option of a picker: what it shows and the selection value it stands for (an invalid
// QVariant when the option carries no tag; it can then never be chosen).
struct PickerOption {
  QString label;
  QVariant tag;
};

// An option matches when its tag is present and equal to the selection.
inline bool optionMatches(const PickerOption& option, const QVariant& selection) {
  return option.tag.isValid() && option.tag == selection;
}

}  // namespace tw
