#pragma once
// The words of the live agent graph's boxes: a client's detail line and metric, a tool's subtitle
// and metric, the call-rate text and the spoken labels. Pure.
#include <cstdint>
#include <string>

#include "Tidewell/Window/Screens/Agents/AgentGraphLayout.hpp"

namespace tw::AgentGraphText {

struct Metric {
  enum class Tint { none, accent, orange };
  std::string value;
  std::string label;
  Tint tint = Tint::none;
  bool operator==(const Metric&) const = default;
};

// "5/s": the rate rounded half away from zero.
std::string formatCallRate(double perSecond);
std::string clientDetail(const AgentGraphLayout::ClientNode& node);
Metric clientMetric(const AgentGraphLayout::ClientNode& node);
std::string toolSubtitle(const AgentGraphLayout::ToolNode& node);
Metric toolMetric(const AgentGraphLayout::ToolNode& node);
std::string clientLabel(const AgentGraphLayout::ClientNode& node);
std::string toolLabel(const AgentGraphLayout::ToolNode& node);
std::string graphLabel(std::int64_t clients, std::int64_t inflight);
std::string hubLabel(bool live, std::int64_t clients, std::int64_t inflight);
std::string hubCounts(std::int64_t clients, std::int64_t inflight);

}  // namespace tw::AgentGraphText
