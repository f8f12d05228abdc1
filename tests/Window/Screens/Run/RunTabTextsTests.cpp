// What the Run tab says for each model state, and the slow-frame report texts.
#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/Run/RunTabTexts.hpp"
#include "Tidewell/Window/Screens/Run/SlowFrameReport.hpp"
#include "tests/Window/Screens/Run/RunTabFixture.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using Status = RunTabModel::Status;
using Tone = Theme::Tone;

TEST(RunTabTexts, BadgesNoticesAndBudgets) {
  struct Case {
    RunTabModel::RunStatus status;
    RunTabTexts::Badge badge;
    std::optional<std::string> notice;
  };
  const std::vector<Case> cases{
      {{Status::idle, {}, {}}, {"Idle", Tone::neutral, std::nullopt}, std::nullopt},
      {{Status::running, {}, {}}, {"Running", Tone::info, "circle.fill"}, std::nullopt},
      {{Status::succeeded, {}, {}}, {"Done · exit 0", Tone::positive, "checkmark"}, "Run finished — exit 0"},
      {{Status::stopped, {}, {}}, {"Stopped", Tone::neutral, "stop.fill"}, "Run stopped"},
      {{Status::failed, {}, {}}, {"Exited ?", Tone::critical, "xmark"}, "Run failed — exit ?"},
      {{Status::failed, 0, "gone"}, {"Exited 0", Tone::critical, "xmark"}, "Run failed — gone"},
      {{Status::failed, 70, {}}, {"Exited 70", Tone::critical, "xmark"}, "Run failed — exit 70"},
  };
  for (const auto& [status, badge, notice] : cases) {
    EXPECT_EQ(RunTabTexts::statusBadge(status), badge);
    const auto shown = RunTabTexts::outcomeNotice(status);
    EXPECT_EQ(shown ? std::optional<std::string>(shown->title) : std::nullopt, notice);
  }
  EXPECT_EQ(RunTabTexts::frameBudget(60), "16.7");
  EXPECT_EQ(RunTabTexts::frameBudget(120), "8.3");
  EXPECT_EQ(RunTabTexts::frameBudget(0), "16.7");
  EXPECT_EQ(RunTabTexts::copyTitle(0, false), "Copy logs");
  EXPECT_EQ(RunTabTexts::copyTitle(12, false), "Copy logs (12)");
  EXPECT_EQ(RunTabTexts::copyTitle(12, true), "Copied");
}

class RunTabTextsTest : public testing::RunTabTest {};

TEST_F(RunTabTextsTest, TheDeviceMenuAndRunHelpFollowTheListAndItsWarning) {
  auto tab = model();
  EXPECT_EQ(RunTabTexts::menuTitle(*tab), "loading devices…");
  EXPECT_EQ(RunTabTexts::emptyMenuLine(*tab), "scanning for devices…");
  EXPECT_EQ(RunTabTexts::runHelp(*tab), "pick a device first");

  devicesJSON("[]");
  tab->refreshDevices();
  ASSERT_TRUE(testing::pumpUntil([&] { return tab->devicesFetchedOnce() && !tab->devicesLoading(); }));
  EXPECT_EQ(RunTabTexts::menuTitle(*tab), "no devices");
  EXPECT_EQ(RunTabTexts::runHelp(*tab), RunTabTexts::noDevicesInstruction());
  EXPECT_EQ(RunTabTexts::consoleEmptyHint(*tab), "") << "not restored yet";

  tab->applyFetchedDevices({FlutterDevice{"sim-1", "iPhone 16", "ios", FlutterDevice::Category::ios, true, false},
                            FlutterDevice{"R5CT", "", "android", FlutterDevice::Category::android, false, false}},
                           2);
  EXPECT_EQ(RunTabTexts::menuTitle(*tab), "R5CT  (android)") << "an empty name shows the id";
  tab->setSelectedDeviceID(std::string("sim-1"));
  EXPECT_EQ(RunTabTexts::menuTitle(*tab), "iPhone 16  (ios · emulator)");
  ASSERT_EQ(tab->devices()[0].id, "R5CT") << "the newly seen preferred device leads";
  EXPECT_EQ(RunTabTexts::rowTitle(tab->devices()[0]), "  ·  android");
  EXPECT_EQ(RunTabTexts::rowDetail(tab->devices()[1]), "sim-1 · emulator");
  EXPECT_EQ(RunTabTexts::runHelp(*tab), "flutter run --debug");
  tab->setSelectedDeviceID(std::string("unplugged"));
  EXPECT_EQ(RunTabTexts::menuTitle(*tab), "select a device");
  EXPECT_EQ(RunTabTexts::runHelp(*tab), "flutter run --debug") << "an id is selected, though its device left";
  EXPECT_FALSE(tab->canStart());
  EXPECT_EQ(RunTabTexts::scanHelp(*tab), "pick an Android or iOS device first");

  std::filesystem::remove(sdk_ / "flutter");
  tab->applyFetchedDevices({}, 3);
  tab->refreshDevices();
  ASSERT_TRUE(testing::pumpUntil([&] { return !tab->devicesLoading(); }));
  ASSERT_TRUE(tab->devicesWarning());
  EXPECT_EQ(RunTabTexts::menuHelp(*tab), *tab->devicesWarning());
}

TEST_F(RunTabTextsTest, TheModeNoteAndHotActionsFollowTheLiveRunsMode) {
  auto tab = model();
  EXPECT_EQ(RunTabTexts::modeNote(*tab), "(start a run to enable)");
  EXPECT_FALSE(RunTabTexts::hotActionsAvailable(*tab));
  tab->attach(runningJob(), RunMode::profile);
  EXPECT_EQ(RunTabTexts::modeNote(*tab), "hot reload disabled in profile");
  EXPECT_FALSE(RunTabTexts::hotActionsAvailable(*tab));
  EXPECT_EQ(RunTabTexts::refreshRateHelp(*tab), "Locked while a run is live — the monitor was started with this budget");
  EXPECT_EQ(RunTabTexts::consoleEmptyHint(*tab), "waiting for flutter to start…");
  tab->attach(runningJob(), RunMode::debug);
  EXPECT_EQ(RunTabTexts::modeNote(*tab), std::nullopt);
  EXPECT_TRUE(RunTabTexts::hotActionsAvailable(*tab));
}

SlowFrame frame(std::int64_t number, double build, double raster, Instant at, double budget = 16.7) {
  return SlowFrame{number, build, raster, build + raster, budget, SlowFrame::Phase::uiAndRaster, at};
}

TEST(SlowFrameReport, BottlenecksAndBudgets) {
  const Instant t{};
  EXPECT_EQ(SlowFrameReport::likelyBottleneck(frame(1, 22, 3, t)), "UI thread/build");
  EXPECT_EQ(SlowFrameReport::likelyBottleneck(frame(1, 10, 20, t)), "raster/GPU");
  EXPECT_EQ(SlowFrameReport::likelyBottleneck(frame(1, 20, 20, t)), "UI thread + raster/GPU");
  EXPECT_EQ(SlowFrameReport::likelyBottleneck(frame(1, 16.7, 16.7, t)), "ui+raster");
  EXPECT_EQ(SlowFrameReport::budgetMs({}, 0), 16.7);
  EXPECT_EQ(SlowFrameReport::budgetMs({}, 120), 8.3);
  EXPECT_EQ(SlowFrameReport::shortest(SlowFrameReport::budgetMs({frame(1, 1, 1, t, 16.666666)}, 60)), "16.6667");
  EXPECT_EQ(SlowFrameReport::budgetLine(16.7, 25.06, 4), "budget 16.7ms · worst build 25.1ms · raster 4.0ms");
}

TEST(SlowFrameReport, NearbyLogsTheirOffsetsAndTheHandoff) {
  const Instant t = Instant{} + std::chrono::hours(24 * 365 * 57);
  auto log = [&](std::int64_t id, ConsoleLine::Kind kind, std::chrono::microseconds offset, std::string text) {
    return ConsoleLine{id, kind, std::move(text), t + offset};
  };
  const std::vector<ConsoleLine> logs{log(1, ConsoleLine::Kind::stdOut, -151000us, "too early"),
                                      log(2, ConsoleLine::Kind::stdErr, -150000us, "edge before"),
                                      log(3, ConsoleLine::Kind::stdErr, -12000us, "before"),
                                      log(4, ConsoleLine::Kind::stdOut, 400us, "just after"),
                                      log(5, ConsoleLine::Kind::meta, 600us, "later"),
                                      log(6, ConsoleLine::Kind::stdOut, 150000us, "edge after"),
                                      log(7, ConsoleLine::Kind::stdOut, 151000us, "too late")};
  const auto near = SlowFrameReport::logsNear(t, logs);
  ASSERT_EQ(near.size(), 5u);
  EXPECT_EQ(near.front().text, "edge before");
  EXPECT_EQ(near.back().text, "edge after");
  EXPECT_EQ(SlowFrameReport::offsetText(logs[2], t), "-12ms");
  EXPECT_EQ(SlowFrameReport::offsetText(logs[3], t), "+0ms");
  EXPECT_EQ(SlowFrameReport::offsetText(logs[4], t), "+1ms");

  const SlowFrame slow = frame(12, 22.04, 3, t);
  const std::string section = SlowFrameReport::handoffSection(slow, 150, {logs[2]});
  EXPECT_NE(section.find("Likely bottleneck: UI thread/build\n"), std::string::npos);
  EXPECT_NE(section.find("Timings: build 22.0ms, raster 3.0ms, total 25.0ms, budget 16.7ms, phase ui+raster\n"),
            std::string::npos);
  EXPECT_NE(section.find("Related app logs (within +/-150ms):\n[stderr -12ms] before"), std::string::npos);
  EXPECT_TRUE(section.starts_with("Frame 12 @ ") && section.find("Z\n") != std::string::npos);

  EXPECT_EQ(SlowFrameReport::report({}), "No janky frames captured.");
  EXPECT_EQ(SlowFrameReport::report({slow, frame(13, 5, 30, t + 1s)}),
            "Flutter slow frames (profile mode, budget 16.7ms) — 2 janky frames\n"
            "worst build 22.0ms · worst raster 30.0ms\n"
            "frame\tbuild(ms)\traster(ms)\ttotal(ms)\tphase\n"
            "12\t22.0\t3.0\t25.0\tui+raster\n"
            "13\t5.0\t30.0\t35.0\tui+raster");
  const std::string handoff = SlowFrameReport::handoff({frame(14, 20, 1, t + 10s)}, logs);
  EXPECT_TRUE(handoff.starts_with("Flutter profile slow-frame handoff\n"));
  EXPECT_TRUE(handoff.ends_with("\n(no app logs captured in this window)"));
}

}  // namespace
}  // namespace tw
