#include "Tidewell/Window/Screens/Agents/AgentGraphText.hpp"

#include <cmath>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Agents/AgentCallText.hpp"

namespace tw::AgentGraphText {

namespace {

std::string withText(std::string key, const std::string& value) {
  const auto at = key.find("%@");
  if (at != std::string::npos) key.replace(at, 2, value);
  return key;
}

std::string counted(const std::string& text, std::int64_t clients, std::int64_t inflight) {
  return text + localizedFormat("%lld clients", {static_cast<long long>(clients)}) + ", " +
         localizedFormat("%lld in flight", {static_cast<long long>(inflight)});
}

}  // namespace

std::string formatCallRate(double perSecond) {
  return localizedFormat("%lld/s", {static_cast<long long>(std::llround(perSecond))});
}

std::string clientDetail(const AgentGraphLayout::ClientNode& node) {
  if (!node.panel) return node.subtitle;
  const std::string name = *node.panel == "__portfolio__" ? localized("portfolio") : *node.panel;
  return withText(localized("panel %@"), name);
}

Metric clientMetric(const AgentGraphLayout::ClientNode& node) {
  if (node.burstPerSecond) return {formatCallRate(*node.burstPerSecond), localized("calls"), Metric::Tint::orange};
  if (node.inflight > 0) return {std::to_string(node.inflight), localized("in flight"), Metric::Tint::accent};
  return {std::to_string(node.calls), node.isOneShot ? localized("recent") : localized("calls"), Metric::Tint::none};
}

std::string toolSubtitle(const AgentGraphLayout::ToolNode& node) {
  std::string text;
  if (node.averageMs >= 1) text = withText(localized("avg %@"), AgentCallText::formatDurationMs(node.averageMs));
  if (node.destructive) {
    if (!text.empty()) text += " · ";
    text += localized("destructive");
  } else if (text.empty()) {
    text = node.readOnly ? localized("read-only") : localized("write");
  }
  return text;
}

Metric toolMetric(const AgentGraphLayout::ToolNode& node) {
  if (node.burstPerSecond) return {formatCallRate(*node.burstPerSecond), localized("calls"), Metric::Tint::orange};
  if (node.inflight > 0) {
    return {std::to_string(node.inflight), localized("in flight"), node.destructive ? Metric::Tint::orange : Metric::Tint::accent};
  }
  return {std::to_string(node.calls), localized("calls"), Metric::Tint::none};
}

std::string clientLabel(const AgentGraphLayout::ClientNode& node) {
  return withText(localized("Client %@"), node.host + " · " + clientDetail(node)) + ", " +
         localizedFormat("%lld in flight", {static_cast<long long>(node.inflight)}) + ", " +
         localizedFormat("%lld calls", {static_cast<long long>(node.calls)});
}

std::string toolLabel(const AgentGraphLayout::ToolNode& node) {
  return withText(localized("Tool %@"), node.id) + ", " +
         localizedFormat("%lld in flight", {static_cast<long long>(node.inflight)}) + ", " +
         localizedFormat("%lld calls", {static_cast<long long>(node.calls)});
}

std::string graphLabel(std::int64_t clients, std::int64_t inflight) {
  return localized("Agent graph: ") + localizedFormat("%lld clients", {static_cast<long long>(clients)}) + ", " +
         localizedFormat("%lld calls in flight", {static_cast<long long>(inflight)});
}

std::string hubLabel(bool live, std::int64_t clients, std::int64_t inflight) {
  return counted(live ? localized("MCP gateway live, ") : localized("MCP gateway not running, "), clients, inflight);
}

std::string hubCounts(std::int64_t clients, std::int64_t inflight) {
  return localizedFormat("%lld clients", {static_cast<long long>(clients)}) + " · " +
         localizedFormat("%lld in flight", {static_cast<long long>(inflight)});
}

}  // namespace tw::AgentGraphText
