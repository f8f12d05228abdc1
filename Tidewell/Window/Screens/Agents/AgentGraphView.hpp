#pragma once
// The live graph of the Agents overview: agent clients on the left, the gateway hub in the
// middle, the called tools on the right, one curved edge per node. Calls in flight light their
// paths with travelling beads and a pulsing hub; bursts turn them orange. The beads and the pulse
// run on one 30 fps clock that runs only while something moves, motion is allowed and the graph
// is on screen. Clicking a client or tool box hands it to the screen.
#include <QWidget>

#include <functional>
#include <map>

#include "Tidewell/Window/Screens/Agents/AgentGraphLayout.hpp"

class QTimer;

namespace tw {

class AgentGraphNodeButton;

class AgentGraphView final : public QWidget {
 public:
  static constexpr int frameIntervalMs = 33;
  static constexpr double beadPeriod = 1.4;

  explicit AgentGraphView(QWidget* parent = nullptr);
  ~AgentGraphView() override;

  std::function<void(const AgentGraphLayout::ClientNode&)> onSelectClient;
  std::function<void(const AgentGraphLayout::ToolNode&)> onSelectTool;

  void setInputs(const ToolActivityLog::Snapshot& snapshot, const AgentPresence& presence, std::int64_t inflight,
                 bool gatewayLive);
  const AgentGraphLayout& layout() const { return layout_; }
  bool animating() const;
  // The hub's pulse at a moment (seconds): 0.55 to 1 while animating.
  static double pulse(double seconds);
  // How many times the graph painted since it was made.
  int paints() const { return paints_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void relayout();
  void updateClock();
  void paintEdges(QPainter& painter, double phase) const;
  void paintHub(QPainter& painter, double pulse) const;
  void paintGhost(QPainter& painter, const QString& text, QPointF centre, QSizeF size) const;
  double clientColumnX() const;

  ToolActivityLog::Snapshot snapshot_;
  AgentPresence presence_;
  std::int64_t inflight_ = 0;
  bool gatewayLive_ = false;
  AgentGraphLayout layout_;
  std::map<std::string, AgentGraphNodeButton*> nodes_;
  QTimer* clock_ = nullptr;
  int paints_ = 0;
};

}  // namespace tw
