#pragma once
// A project's git status outside the Git tab: the overview's "Version control" card and the
// portfolio's one-line glance. Both read through the container's 20 s status cache off the GUI
// thread and read again when a git status notice concerns their folder.
#include <QWidget>

#include <QColor>

#include <chrono>
#include <functional>
#include <vector>
#include <optional>
#include <string>

#include "TWDomain/Developer/GitStatus.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QGridLayout;
class QLabel;
class QPainter;
class QPushButton;
class QRect;

namespace tw {

class GitStatusCard final : public QWidget {
 public:
  GitStatusCard(const WindowContext& context, std::string path, std::function<void()> onOpenGit = {},
                QWidget* parent = nullptr);

  const std::optional<GitStatus>& status() const { return status_; }
  bool refreshing() const { return refreshing_; }
  // The re-read button: past the cache and any read in flight.
  void refresh();

 private:
  void read(bool force);
  void render();

  WindowContext context_;
  std::string path_;
  std::optional<GitStatus> status_;
  bool refreshing_ = false;
  QPushButton* reread_ = nullptr;
  QWidget* body_ = nullptr;
};

class GitStatusGlance final : public QWidget {
 public:
  // One piece of the glance's line after its dot, in its colour.
  struct Piece {
    QString text;
    QColor colour;
    bool small = false;  // the ahead/behind counts and the age are a size smaller
  };
  // The dot's colour (none for "—"), then the pieces; the portfolio's delegates paint the same.
  static std::optional<QColor> dotColour(const GitStatus& status);
  static std::vector<Piece> pieces(const GitStatus& status, bool showBranch, std::chrono::system_clock::time_point now);
  // Paints the glance of a status (a placeholder bar while none is known) into a row's rectangle.
  static void paint(QPainter& painter, const QRect& rect, const std::optional<GitStatus>& status, bool showBranch);

  GitStatusGlance(const WindowContext& context, std::string path, bool showBranch, QWidget* parent = nullptr);

  const std::optional<GitStatus>& status() const { return status_; }
  QString text() const;

 private:
  void read();
  void render();

  WindowContext context_;
  std::string path_;
  bool showBranch_;
  std::optional<GitStatus> status_;
  QLabel* dot_ = nullptr;
  QLabel* line_ = nullptr;
};

}  // namespace tw
