#pragma once
// The geometry of the live agent graph: client nodes on the left, the gateway hub in the middle,
// tool nodes on the right, and one weighted edge per node. Plain values in the graph area's
// coordinates (origin top-left, y downward); rebuilt from scratch whenever the graph draws.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "TWDomain/Gateway/AgentPresence.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {

struct AgentGraphLayout {
  struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
  };
  struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
  };

  struct ClientNode {
    std::string id{};
    std::string host{};
    std::optional<std::string> panel{};
    std::string subtitle{};
    std::string origin{};
    bool isOneShot = false;
    std::int64_t connections = 0;
    std::int64_t calls = 0;
    std::int64_t inflight = 0;
    std::optional<double> burstPerSecond{};
    Point point{};
    bool operator==(const ClientNode&) const = default;
  };

  struct ToolNode {
    std::string id{};
    std::int64_t calls = 0;
    std::int64_t inflight = 0;
    std::int64_t averageMs = 0;
    bool destructive = false;
    bool readOnly = false;
    std::optional<double> burstPerSecond{};
    Point point{};
    bool operator==(const ToolNode&) const = default;
  };

  struct Edge {
    enum class Side { client, tool };
    std::string id{};
    Side side = Side::client;
    Point from{};
    Point to{};
    double weight = 1;
    bool isActive = false;
    bool isCaution = false;
    bool operator==(const Edge&) const = default;
  };

  // One tool as the graph ranks it, before it gets a place.
  struct ToolEntry {
    std::string name{};
    std::int64_t calls = 0;
    std::int64_t averageMs = 0;
    bool operator==(const ToolEntry&) const = default;
  };

  // Half the widths the graph view draws a node (212) and the hub (172) with: edges meet the
  // middle of each box's facing side, so these must change together with the view.
  static constexpr double nodeHalfWidth = 106;
  static constexpr double hubHalfWidth = 86;
  static constexpr int defaultMaxClients = 10;
  static constexpr int defaultMaxTools = 12;

  Size size{};
  Point hub{};
  std::vector<ClientNode> clients{};
  std::vector<ToolNode> tools{};
  std::vector<Edge> edges{};
  std::int64_t hiddenClientCount = 0;
  std::int64_t hiddenToolCount = 0;

  bool operator==(const AgentGraphLayout&) const = default;

  static AgentGraphLayout make(const ToolActivityLog::Snapshot& snapshot, const AgentPresence& presence, Size size,
                               int maxClients = defaultMaxClients, int maxTools = defaultMaxTools);

  static std::vector<double> columnPositions(int count, double extent);
  // Persistent clients centred, one-shot clients hanging below them while they fit.
  static std::vector<double> clientPositions(int persistent, int oneShot, double extent);
  // Clients with calls in flight or bursting push idle ones out of the last places.
  static std::vector<AgentPresence::Client> visibleClients(const std::vector<AgentPresence::Client>& clients,
                                                          const std::set<std::string>& bursting, int maxClients,
                                                          std::int64_t& hiddenCount);
  static std::vector<ToolEntry> visibleTools(const std::vector<ToolActivityLog::ToolStats>& stats,
                                             const std::unordered_map<std::string, std::int64_t>& inflight,
                                             int maxTools, std::int64_t& hiddenCount);
  static double preferredHeight(std::int64_t clientRows, std::int64_t toolRows);
  static std::int64_t clientRowCount(const std::vector<AgentPresence::Client>& clients);
  // The rows the graph sizes itself for: distinct tools in flight or with statistics, whichever is more.
  static std::int64_t toolRowCount(const ToolActivityLog::Snapshot& snapshot);
  static double edgeWeight(std::int64_t calls);

  bool hasSteadyActivity() const;
};

}  // namespace tw
