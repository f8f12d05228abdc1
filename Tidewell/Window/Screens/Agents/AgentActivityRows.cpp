#include "Tidewell/Window/Screens/Agents/AgentActivityRows.hpp"

#include <QDateTime>
#include <QLocale>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityModel.hpp"
#include "Tidewell/Window/Screens/Agents/AgentCallText.hpp"

namespace tw {

namespace {

QString rowText(const std::string& value) { return QString::fromStdString(value); }

Theme::Tone rowTone(AgentCallText::Tone tone) {
  switch (tone) {
    case AgentCallText::Tone::positive: return Theme::Tone::positive;
    case AgentCallText::Tone::caution: return Theme::Tone::caution;
    case AgentCallText::Tone::critical: return Theme::Tone::critical;
    case AgentCallText::Tone::neutral: return Theme::Tone::neutral;
  }
  return Theme::Tone::neutral;
}

QString timeOfDay(Instant at) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms).time(), QLocale::LongFormat).section(' ', 0, 0);
}

std::string callSecondary(const ToolActivityLog::CallRecord& call, const AppNameOf& appName) {
  std::string secondary = AgentPresence::clientTitle(call.caller);
  if (call.appID) secondary = appName(*call.appID) + " · " + secondary;
  if (call.errorCode) secondary += " · " + *call.errorCode;
  if (call.via) secondary += " · via " + *call.via;
  return secondary;
}

AgentRow callRow(const ToolActivityLog::CallRecord& call, const AgentActivityModel& model, const AppNameOf& appName,
                 const std::string& home, int indent) {
  AgentRow row;
  row.kind = AgentRow::Kind::call;
  row.id = rowText(call.id);
  row.axid = rowText("agent-activity-call-" + AXID::slug(call.id));
  row.title = rowText(call.tool);
  row.badge = rowText(AgentCallText::outcomeBadge(call.outcome));
  row.tone = rowTone(AgentCallText::outcomeTone(call.outcome));
  row.secondary = rowText(callSecondary(call, appName));
  row.trailing = timeOfDay(call.startedAt) + QStringLiteral("   ") + rowText(AgentCallText::formatDurationMs(call.durationMs));
  row.selected = model.selectedCallID() == call.id;
  row.help = rowText(row.selected ? localized("hide this call's details") : localized("show this call's details"));
  row.indent = indent;
  if (row.selected) {
    for (const auto& [label, value] : AgentCallText::detailLines(call, home)) {
      row.details << rowText(label) + QStringLiteral("  ") + rowText(value);
    }
    row.details << rowText(localized("Argument values and results are never recorded."));
  }
  return row;
}

}  // namespace

std::vector<AgentRow> historyRows(const AgentActivityModel& model, const AppNameOf& appName, const std::string& home) {
  std::vector<AgentRow> rows;
  for (const auto& item : model.historyItems()) {
    if (item.kind == HistoryItem::Kind::call) {
      rows.push_back(callRow(item.records.front(), model, appName, home, 0));
      continue;
    }
    const auto& first = item.records.front();
    AgentRow run;
    run.kind = AgentRow::Kind::run;
    run.id = rowText(item.runID);
    run.axid = rowText("agent-activity-call-" + AXID::slug(item.runID));
    run.expanded = model.expandedRuns().count(item.runID) > 0;
    run.title = rowText(first.tool) + QStringLiteral("  \u00D7") + QString::number(item.records.size());
    run.badge = rowText(AgentCallText::outcomeBadge(first.outcome));
    run.tone = rowTone(AgentCallText::outcomeTone(first.outcome));
    run.secondary = rowText(callSecondary(first, appName));
    std::int64_t total = 0;
    for (const auto& call : item.records) total += call.durationMs.value_or(0);
    const QString first_ = timeOfDay(item.records.back().startedAt);
    const QString last = timeOfDay(first.startedAt);
    run.trailing = (first_ == last ? last : first_ + QStringLiteral(" \u2013 ") + last) + QStringLiteral("   ") +
                   rowText(AgentCallText::formatDurationMs(total / static_cast<std::int64_t>(item.records.size()))) +
                   (run.expanded ? QStringLiteral("  \u25BE") : QStringLiteral("  \u25B8"));
    run.help = rowText(run.expanded ? localized("Hide the calls in this run") : localized("Show each call in this run"));
    rows.push_back(run);
    if (!run.expanded) continue;
    for (const auto& call : item.records) rows.push_back(callRow(call, model, appName, home, 24));
  }
  return rows;
}

std::vector<AgentRow> connectionRows(const AgentActivityModel& model, const AppNameOf& appName,
                                     const std::string& home) {
  (void)appName;
  std::vector<AgentRow> rows;
  const auto& snapshot = model.snapshot();
  for (const auto& item : model.connectionItems()) {
    const auto& record = item.records.front();
    AgentRow row;
    row.id = rowText(item.id());
    row.axid = rowText("agent-activity-connection-" + AXID::slug(item.id()));
    row.title = rowText(AgentPresence::clientTitle(record.caller));
    std::string secondary;
    if (record.caller.cwd) secondary = AgentCallText::homeRelativePath(*record.caller.cwd, home);
    if (record.caller.clientName) {
      secondary += (secondary.empty() ? "" : " · ") + AgentCallText::clientNameAndVersion(record.caller);
    }
    if (item.kind == ConnectionItem::Kind::oneShots && item.records.size() >= 2) {
      row.kind = AgentRow::Kind::group;
      row.badge = rowText(localized("closed"));
      std::int64_t calls = 0;
      for (const auto& each : item.records) calls += each.calls;
      row.trailing = rowText(localizedFormat("%lld runs · %lld calls", {static_cast<long long>(item.records.size()),
                                                                     static_cast<long long>(calls)}));
    } else {
      row.kind = AgentRow::Kind::connection;
      const long long inflight =
          item.kind == ConnectionItem::Kind::single && snapshot ? snapshot->inflight(record.connectionID, record.launch) : 0;
      row.badge = rowText(record.isOpen() ? localized("open") : localized("closed"));
      row.tone = record.isOpen() ? Theme::Tone::positive : Theme::Tone::neutral;
      std::string trailing = localizedFormat("%lld calls", {static_cast<long long>(record.calls)});
      if (record.errors > 0) trailing += " · " + localizedFormat("%lld errors", {static_cast<long long>(record.errors)});
      if (inflight > 0) trailing += " · " + localizedFormat("%lld in flight", {inflight});
      if (record.lastTool) trailing += " · " + *record.lastTool;
      row.trailing = rowText(trailing);
    }
    row.secondary = rowText(secondary);
    rows.push_back(row);
  }
  return rows;
}

std::vector<AgentRow> inflightRows(const AgentActivityModel& model, const AppNameOf& appName, Instant now) {
  std::vector<AgentRow> rows;
  for (const auto& call : model.inflightCalls()) {
    AgentRow row;
    row.kind = AgentRow::Kind::active;
    row.id = rowText(call.id);
    row.axid = rowText("agent-activity-call-" + AXID::slug(call.id));
    row.title = rowText(call.tool);
    row.badge = rowText(call.longPoll ? localized("long-poll") : localized("running"));
    row.tone = call.longPoll ? Theme::Tone::neutral : Theme::Tone::info;
    row.secondary = rowText(callSecondary(call, appName));
    row.trailing = rowText(AgentCallText::formatElapsed(call.elapsed(now)));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tw
