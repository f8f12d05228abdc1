#include "Tidewell/Window/Screens/Agents/AgentGraphLayout.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "agent-protocol/catalogue/CommandCatalog.hpp"

namespace tw {

namespace {

constexpr double maxGap = 58;

double marginFor(double extent) { return std::max(0.09 * extent, 34.0); }

double burstRate(const AgentPresence::Burst& burst) {
  return static_cast<double>(burst.calls) / std::max(burst.seconds, 1.0);
}

bool ranksBefore(const AgentGraphLayout::ToolEntry& a, const AgentGraphLayout::ToolEntry& b) {
  if (a.calls != b.calls) return a.calls > b.calls;
  return a.name < b.name;
}

AgentGraphLayout::Edge makeEdge(std::string id, AgentGraphLayout::Edge::Side side, AgentGraphLayout::Point from,
                                AgentGraphLayout::Point to, std::int64_t calls, std::int64_t inflight,
                                const std::optional<double>& burst) {
  AgentGraphLayout::Edge edge;
  edge.id = std::move(id);
  edge.side = side;
  edge.from = from;
  edge.to = to;
  edge.weight = AgentGraphLayout::edgeWeight(calls);
  edge.isActive = inflight > 0 || burst.has_value();
  edge.isCaution = burst.has_value();
  return edge;
}

}  // namespace

std::vector<double> AgentGraphLayout::columnPositions(int count, double extent) {
  if (count <= 0) return {};
  if (count == 1) return {extent * 0.5};
  const double margin = marginFor(extent);
  const double room = std::max(extent - 2 * margin, 0.0);
  const double gap = std::min(room / (count - 1), maxGap);
  const double start = (extent - (count - 1) * gap) * 0.5;
  std::vector<double> positions;
  positions.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) positions.push_back(start + i * gap);
  return positions;
}

std::vector<double> AgentGraphLayout::clientPositions(int persistent, int oneShot, double extent) {
  if (persistent <= 0 || oneShot <= 0) return columnPositions(persistent + oneShot, extent);
  auto positions = columnPositions(persistent, extent);
  const double step = persistent == 1 ? maxGap : positions[1] - positions[0];
  for (int i = 0; i < oneShot; ++i) positions.push_back(positions.back() + step);
  if (positions.back() <= extent - marginFor(extent)) return positions;
  return columnPositions(persistent + oneShot, extent);
}

std::vector<AgentPresence::Client> AgentGraphLayout::visibleClients(const std::vector<AgentPresence::Client>& clients,
                                                                   const std::set<std::string>& bursting,
                                                                   int maxClients, std::int64_t& hiddenCount) {
  const auto cap = static_cast<std::size_t>(std::max(maxClients, 0));
  if (clients.size() <= cap) {
    hiddenCount = 0;
    return clients;
  }
  const auto isHot = [&](const AgentPresence::Client& client) {
    return client.inflight > 0 || bursting.count(client.id) > 0;
  };
  std::vector<AgentPresence::Client> visible(clients.begin(), clients.begin() + static_cast<std::ptrdiff_t>(cap));
  for (std::size_t i = cap; i < clients.size(); ++i) {
    if (!isHot(clients[i])) continue;
    const auto idle = std::find_if(visible.rbegin(), visible.rend(), [&](const auto& c) { return !isHot(c); });
    if (idle == visible.rend()) break;
    *idle = clients[i];
  }
  std::unordered_map<std::string, std::size_t> order;
  for (std::size_t i = 0; i < clients.size(); ++i) order.emplace(clients[i].id, i);
  std::stable_sort(visible.begin(), visible.end(),
                   [&](const auto& a, const auto& b) { return order[a.id] < order[b.id]; });
  hiddenCount = static_cast<std::int64_t>(clients.size() - visible.size());
  return visible;
}

std::vector<AgentGraphLayout::ToolEntry> AgentGraphLayout::visibleTools(
    const std::vector<ToolActivityLog::ToolStats>& stats,
    const std::unordered_map<std::string, std::int64_t>& inflight, int maxTools, std::int64_t& hiddenCount) {
  std::vector<ToolEntry> entries;
  std::set<std::string> known;
  for (const auto& record : stats) {
    entries.push_back({record.tool, record.calls, record.calls == 0 ? 0 : record.totalMs / record.calls});
    known.insert(record.tool);
  }
  std::set<std::string> onlyInFlight;
  for (const auto& [name, count] : inflight)
    if (!known.count(name)) onlyInFlight.insert(name);
  for (const auto& name : onlyInFlight) entries.push_back({name, 0, 0});
  std::stable_sort(entries.begin(), entries.end(), ranksBefore);

  const auto hasInflight = [&](const ToolEntry& entry) {
    const auto found = inflight.find(entry.name);
    return found != inflight.end() && found->second > 0;
  };
  const auto cap = std::min(static_cast<std::size_t>(std::max(maxTools, 0)), entries.size());
  std::vector<ToolEntry> visible(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(cap));
  for (std::size_t i = cap; i < entries.size(); ++i) {
    if (!hasInflight(entries[i])) continue;
    const auto idle = std::find_if(visible.rbegin(), visible.rend(), [&](const auto& e) { return !hasInflight(e); });
    // Tools at work are never hidden: when no idle one can make room, the column grows.
    if (idle == visible.rend())
      visible.push_back(entries[i]);
    else
      *idle = entries[i];
  }
  std::stable_sort(visible.begin(), visible.end(), ranksBefore);
  hiddenCount = static_cast<std::int64_t>(entries.size() - visible.size());
  return visible;
}

double AgentGraphLayout::edgeWeight(std::int64_t calls) {
  const double level = std::log10(static_cast<double>(std::max<std::int64_t>(calls, 0)) + 1);
  return level < 2 ? level + 1 : 3;
}

double AgentGraphLayout::preferredHeight(std::int64_t clientRows, std::int64_t toolRows) {
  const auto rows = std::max({std::int64_t{1}, std::min<std::int64_t>(clientRows, 10), toolRows});
  return std::clamp(76.0 + 44.0 * static_cast<double>(rows), 300.0, 600.0);
}

std::int64_t AgentGraphLayout::clientRowCount(const std::vector<AgentPresence::Client>& clients) {
  const bool anyOneShot = std::any_of(clients.begin(), clients.end(), [](const auto& c) { return c.isOneShot; });
  return static_cast<std::int64_t>(clients.size()) + (anyOneShot ? 0 : 1);
}

std::int64_t AgentGraphLayout::toolRowCount(const ToolActivityLog::Snapshot& snapshot) {
  std::set<std::string> activeTools;
  for (const auto& call : snapshot.active) activeTools.insert(call.tool);
  return static_cast<std::int64_t>(std::max(activeTools.size(), snapshot.tools.size()));
}

bool AgentGraphLayout::hasSteadyActivity() const {
  const auto steady = [](const auto& node) { return node.inflight > 0 && !node.burstPerSecond; };
  return std::any_of(clients.begin(), clients.end(), steady) || std::any_of(tools.begin(), tools.end(), steady);
}

AgentGraphLayout AgentGraphLayout::make(const ToolActivityLog::Snapshot& snapshot, const AgentPresence& presence,
                                        Size size, int maxClients, int maxTools) {
  AgentGraphLayout layout;
  layout.size = size;
  layout.hub = {size.width * 0.5, size.height * 0.5};

  std::unordered_map<std::string, double> clientBursts;
  std::set<std::string> bursting;
  std::unordered_map<std::string, double> toolBursts;
  for (const auto& burst : presence.bursts) {
    clientBursts[burst.id] = burstRate(burst);
    bursting.insert(burst.id);
    toolBursts[burst.tool] += burstRate(burst);
  }

  const auto visible = visibleClients(presence.clients, bursting, maxClients, layout.hiddenClientCount);
  const auto oneShot = static_cast<int>(std::count_if(visible.begin(), visible.end(), [](const auto& c) { return c.isOneShot; }));
  const auto clientRows = clientPositions(static_cast<int>(visible.size()) - oneShot, oneShot, size.height);
  const double clientX = std::max(0.17 * size.width, 118.0);
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const auto& client = visible[i];
    ClientNode node{client.id,    client.host,  client.panel,    client.subtitle, client.origin,
                    client.isOneShot, client.connections, client.calls, client.inflight};
    if (const auto found = clientBursts.find(client.id); found != clientBursts.end()) node.burstPerSecond = found->second;
    node.point = {clientX, clientRows[i]};
    layout.clients.push_back(std::move(node));
  }

  std::unordered_map<std::string, std::int64_t> inflight;
  for (const auto& call : snapshot.active) ++inflight[call.tool];
  const auto tools = visibleTools(snapshot.tools, inflight, maxTools, layout.hiddenToolCount);
  const double toolX = size.width - clientX;
  const auto toolRows = columnPositions(static_cast<int>(tools.size()), size.height);
  for (std::size_t i = 0; i < tools.size(); ++i) {
    ToolNode node{tools[i].name, tools[i].calls, 0, tools[i].averageMs};
    if (const auto found = inflight.find(node.id); found != inflight.end()) node.inflight = found->second;
    if (const auto* descriptor = CommandCatalog::descriptor(node.id)) {
      node.destructive = descriptor->traits.destructive;
      node.readOnly = descriptor->traits.readOnly;
    }
    if (const auto found = toolBursts.find(node.id); found != toolBursts.end()) node.burstPerSecond = found->second;
    node.point = {toolX, toolRows[i]};
    layout.tools.push_back(std::move(node));
  }

  for (const auto& node : layout.clients)
    layout.edges.push_back(makeEdge("client:" + node.id, Edge::Side::client, {node.point.x + nodeHalfWidth, node.point.y},
                                    {layout.hub.x - hubHalfWidth, layout.hub.y}, node.calls, node.inflight,
                                    node.burstPerSecond));
  for (const auto& node : layout.tools)
    layout.edges.push_back(makeEdge("tool:" + node.id, Edge::Side::tool, {layout.hub.x + hubHalfWidth, layout.hub.y},
                                    {node.point.x - nodeHalfWidth, node.point.y}, node.calls, node.inflight,
                                    node.burstPerSecond));
  return layout;
}

}  // namespace tw
