#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace tw {

// A title that reserves the size of the largest text it may show and centres the current one.
class StableTitle final : public QWidget {
 public:
  // Shown as given, never looked up.
  StableTitle(const QString& current, const QStringList& candidates, QWidget* parent = nullptr);
  // Looks each key up in the window's translations first.
  static StableTitle* localized(const char* current, const std::vector<const char*>& candidates, QWidget* parent = nullptr);

  void setCurrent(const QString& current);
  QString current() const { return current_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString current_;
  QStringList candidates_;
};

}  // namespace tw
