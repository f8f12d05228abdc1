#include "Tidewell/Window/Screens/Run/RunTabTexts.hpp"

#include <cmath>
#include <cstdio>

#include "TWCore/Localization.hpp"
#include "TWExecution/ToolLocator.hpp"

namespace tw::RunTabTexts {

namespace {

bool isLive(const RunTabModel& model) { return model.isLive(); }

std::string withArgument(std::string text, const std::string& value) {
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

std::string modeName(RunMode mode) { return toString(mode); }

std::string modeDescription(RunMode mode) {
  switch (mode) {
    case RunMode::debug: return TW_L("Hot reload + assertions on. Use for development.", "Build mode help");
    case RunMode::profile:
      return TW_L("Optimised build with profiling tools. Use for performance work.", "Build mode help");
    case RunMode::release:
      return TW_L("Release mode runs the production binary on your device. Compile takes longer (~30-90s) and hot "
                  "reload is unavailable. The Stop button still works.",
                  "Build mode help");
  }
  return {};
}

std::string runTitle(RunMode mode) {
  return withArgument(TW_L("Run (%@)", "Button: run the app; the argument is debug/profile/release"), modeName(mode));
}

std::string noDevicesInstruction() {
  return TW_L("No devices — open Simulator (Xcode → Open Developer Tool → Simulator), start an Android emulator "
              "(Android Studio → Device Manager) or plug in a phone, then refresh the device list.",
              "Run tab hint");
}

std::string pickDeviceHelp(const RunTabModel& model) {
  if (model.devices().empty() && !model.devicesLoading() && model.devicesFetchedOnce()) return noDevicesInstruction();
  return TW_L("pick a device first", "Run button help");
}

std::string runHelp(const RunTabModel& model) {
  if (!model.selectedDeviceID()) return pickDeviceHelp(model);
  return "flutter run --" + modeName(model.pickedMode());
}

std::string profileHelp(const RunTabModel& model) {
  if (!model.selectedDeviceID()) return pickDeviceHelp(model);
  return TW_L("flutter run --profile · performance overlay + DevTools profiling", "Profile button help");
}

std::string frameBudget(int hz) {
  const double budget = hz <= 0 ? 16.7 : std::round(1000.0 / hz * 10.0) / 10.0;
  char text[32];
  std::snprintf(text, sizeof text, "%g", budget);
  return text;
}

std::string refreshRateHelp(const RunTabModel& model) {
  if (isLive(model)) return TW_L("Locked while a run is live — the monitor was started with this budget", "Picker help");
  return withArgument(TW_L("flag frames over %@ms", "Picker help"), frameBudget(model.pickedHz()));
}

Badge statusBadge(const RunTabModel::RunStatus& status) {
  using Status = RunTabModel::Status;
  switch (status.status) {
    case Status::idle: return {TW_L("Idle", "Run status badge"), Theme::Tone::neutral, std::nullopt};
    case Status::running: return {TW_L("Running", "Run status badge"), Theme::Tone::info, "circle.fill"};
    case Status::succeeded: return {TW_L("Done · exit 0", "Run status badge"), Theme::Tone::positive, "checkmark"};
    case Status::stopped: return {TW_L("Stopped", "Run status badge"), Theme::Tone::neutral, "stop.fill"};
    case Status::failed:
      return {withArgument(TW_L("Exited %@", "Run status badge: the app process ended with this exit code"),
                           status.exitCode ? std::to_string(*status.exitCode) : "?"),
              Theme::Tone::critical, "xmark"};
  }
  return {};
}

std::string categoryWord(FlutterDevice::Category category) { return toString(category); }

std::string menuTitle(const RunTabModel& model) {
  if (const auto device = model.selectedDevice()) {
    std::string title = (device->name.empty() ? device->id : device->name) + "  (" + categoryWord(device->category);
    if (device->emulator) title += " · " + TW_L("emulator", "Device picker tag: a simulator/emulator, not a physical device");
    return title + ")";
  }
  if (model.devicesLoading() || !model.devicesFetchedOnce()) return TW_L("loading devices…", "Device picker");
  if (!model.devices().empty()) return TW_L("select a device", "Device picker");
  const auto& warning = model.devicesWarning();
  if (!warning) return TW_L("no devices", "Device picker");
  if (*warning == ToolMissingCopy::flutter() || warning->find("not found") != std::string::npos) {
    return TW_L("flutter not found — see tooltip", "Device picker");
  }
  return TW_L("device scan failed — see tooltip", "Device picker");
}

std::string menuHelp(const RunTabModel& model) {
  if (isLive(model)) return TW_L("Locked while a run is live — Stop to change the device", "Device picker help");
  if (model.devicesWarning()) return *model.devicesWarning();
  return TW_L("connected devices from `flutter devices`", "Device picker help");
}

std::optional<std::string> emptyMenuLine(const RunTabModel& model) {
  if (!model.devices().empty()) return std::nullopt;
  if (model.devicesLoading() || !model.devicesFetchedOnce()) return TW_L("scanning for devices…", "Device picker");
  if (model.devicesWarning()) return *model.devicesWarning();
  return TW_L("No devices — open Simulator (Xcode → Open Developer Tool → Simulator), start an Android emulator "
              "(Android Studio → Device Manager) or plug in a phone, then refresh",
              "Device picker");
}

std::string rowTitle(const FlutterDevice& device) { return device.name + "  ·  " + categoryWord(device.category); }

std::string rowDetail(const FlutterDevice& device) {
  std::string detail = device.id;
  if (device.emulator) detail += " · " + TW_L("emulator", "Device picker tag: a simulator/emulator, not a physical device");
  return detail;
}

bool hotActionsAvailable(const RunTabModel& model) {
  return isLive(model) && model.effectiveMode() == RunMode::debug && !model.hotInputPending();
}

std::optional<std::string> modeNote(const RunTabModel& model) {
  if (!isLive(model)) return TW_L("(start a run to enable)", "Run tab note");
  if (model.effectiveMode() == RunMode::debug) return std::nullopt;
  return TW_L("hot reload disabled in ", "Run tab note") + modeName(model.effectiveMode());
}

std::string scanHelp(const RunTabModel& model) {
  if (model.canScan()) {
    return TW_L("Scans the selected device's log for the Firebase App Check debug token (the SDK prints it once when "
                "a debug build launches). Launch the app on the device first, then scan. Register the token in "
                "Firebase Console → App Check → your app → Manage debug tokens — without it, App-Check-gated calls "
                "(e.g. Firebase AI Logic) are rejected.",
                "App Check button help");
  }
  if (model.scanInFlight()) return TW_L("A scan is already in progress", "App Check button help");
  return TW_L("pick an Android or iOS device first", "App Check button help");
}

std::string consoleEmptyHint(const RunTabModel& model) {
  if (isLive(model)) return TW_L("waiting for flutter to start…", "Run console hint");
  if (!model.restored()) return {};
  if (model.devices().empty() && !model.devicesLoading() && model.devicesFetchedOnce()) return noDevicesInstruction();
  return TW_L("pick a device + mode and press Run to launch the app", "Run console hint");
}

std::optional<Notice> outcomeNotice(const RunTabModel::RunStatus& status) {
  using Status = RunTabModel::Status;
  switch (status.status) {
    case Status::idle:
    case Status::running: return std::nullopt;
    case Status::succeeded:
      return Notice{"checkmark.circle.fill", Theme::Tone::positive, TW_L("Run finished — exit 0", "Run outcome")};
    case Status::stopped: return Notice{"stop.circle.fill", Theme::Tone::neutral, TW_L("Run stopped", "Run outcome")};
    case Status::failed: {
      const std::string reason =
          status.error ? *status.error : "exit " + (status.exitCode ? std::to_string(*status.exitCode) : std::string("?"));
      return Notice{"xmark.octagon.fill", Theme::Tone::critical, TW_L("Run failed — ", "Run outcome") + reason};
    }
  }
  return std::nullopt;
}

std::string copyTitle(std::size_t lineCount, bool copied) {
  if (copied) return TW_L("Copied", "Copy button");
  if (lineCount == 0) return TW_L("Copy logs", "Copy button");
  return withArgument(TW_L("Copy logs (%@)", "Copy button"), std::to_string(lineCount));
}

std::string copiedText(const std::vector<ConsoleLine>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i].text;
  }
  return text;
}

std::string lastErrorTitle(const RunLastError& error) {
  return TW_L("Last error · exit ", "Last error panel") + std::to_string(error.exitCode);
}

std::string lastErrorTail(const RunLastError& error) {
  if (error.tail.empty()) return TW_L("(no stderr captured)", "Last error panel");
  std::string text;
  for (std::size_t i = 0; i < error.tail.size(); ++i) {
    if (i > 0) text += '\n';
    text += error.tail[i];
  }
  return text;
}

std::string shortJob(const std::string& jobID) { return "job " + jobID.substr(0, 8); }

}  // namespace tw::RunTabTexts
