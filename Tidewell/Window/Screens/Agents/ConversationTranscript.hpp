#pragma once
// The transcript of a structured agent session: a list view over the session model's items with
// a painting delegate, so thousands of rows cost one document each only once they are laid out,
// and a changed item re-lays out its own row alone. It follows the newest item while scrolled to
// the end (within 48 points), and offers "Latest" once the person scrolls away.
#include <QListView>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "TWExecution/AgentTranscript.hpp"

class QPushButton;
class QTimer;

namespace tw {

class ConversationRowDelegate;
class ConversationRowsModel;
class TerminalSessionModel;

class ConversationTranscript final : public QListView {
 public:
  static constexpr int followSlack = 48;

  ConversationTranscript(TerminalSessionModel& model, std::set<std::string> expanded, QWidget* parent = nullptr);
  ~ConversationTranscript() override;

  // Takes the session model's items and working state.
  void sync();
  bool following() const { return following_; }
  const std::set<std::string>& expanded() const { return expanded_; }
  void toggle(const std::string& itemID);
  void jumpToLatest();
  QPushButton* latestButton() const { return latest_; }
  // What the person would click: the row of the item, then an anchor in it.
  bool activateAnchor(const std::string& itemID, const QString& anchor);
  // The laid-out plain text of a row (tests and the row's Copy menu).
  QString rowText(const std::string& itemID) const;
  int rowCount() const;
  // How many row documents were built since the view was made.
  int documentsBuilt() const;
  int documentsBuilt(const std::string& itemID) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void placeLatest();
  void setFollowing(bool following);
  void scrolled();
  void clickAnchor(const QModelIndex& index, const QString& anchor);

  TerminalSessionModel& model_;
  ConversationRowsModel* rows_;
  ConversationRowDelegate* delegate_;
  std::set<std::string> expanded_;
  std::map<std::string, std::set<int>> copied_;
  QPushButton* latest_;
  QTimer* ticker_;
  bool following_ = true;
  bool autoScrolling_ = false;
  bool relayoutQueued_ = false;
};

}  // namespace tw
