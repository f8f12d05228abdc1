#pragma once
// What the Run tab's views say, decided from the model alone (no widgets), so that every text
// and tone can be checked without a display.
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/FlutterDevices.hpp"
#include "TWExecution/RunStateStore.hpp"
#include "Tidewell/Window/Kit/ConsoleLine.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModel.hpp"

namespace tw::RunTabTexts {

struct Badge {
  std::string text;
  Theme::Tone tone = Theme::Tone::neutral;
  std::optional<std::string> symbol;
  bool operator==(const Badge&) const = default;
};

inline constexpr int refreshRates[] = {60, 120};

std::string modeName(RunMode mode);
std::string modeDescription(RunMode mode);
std::string runTitle(RunMode mode);
std::string noDevicesInstruction();
// The help of Run and Profile while no device id is selected.
std::string pickDeviceHelp(const RunTabModel& model);
std::string runHelp(const RunTabModel& model);
std::string profileHelp(const RunTabModel& model);
// "16.7" for 60 Hz; 16.7 also for a rate of 0 or less.
std::string frameBudget(int hz);
std::string refreshRateHelp(const RunTabModel& model);
Badge statusBadge(const RunTabModel::RunStatus& status);

// The device menu.
std::string categoryWord(FlutterDevice::Category category);
std::string menuTitle(const RunTabModel& model);
std::string menuHelp(const RunTabModel& model);
// The first, inert line of an empty menu; none while devices are listed.
std::optional<std::string> emptyMenuLine(const RunTabModel& model);
std::string rowTitle(const FlutterDevice& device);
std::string rowDetail(const FlutterDevice& device);

// The live-actions row.
bool hotActionsAvailable(const RunTabModel& model);
// The note beside the actions; none in a live debug run.
std::optional<std::string> modeNote(const RunTabModel& model);
std::string scanHelp(const RunTabModel& model);

// The console column and the last error.
std::string consoleEmptyHint(const RunTabModel& model);
struct Notice {
  std::string symbol;
  Theme::Tone tone = Theme::Tone::neutral;
  std::string title;
  bool operator==(const Notice&) const = default;
};
std::optional<Notice> outcomeNotice(const RunTabModel::RunStatus& status);
std::string copyTitle(std::size_t lineCount, bool copied);
std::string copiedText(const std::vector<ConsoleLine>& lines);
std::string lastErrorTitle(const RunLastError& error);
std::string lastErrorTail(const RunLastError& error);
std::string shortJob(const std::string& jobID);

}  // namespace tw::RunTabTexts
