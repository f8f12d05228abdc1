#include "TWDomain/Doctor/DoctorReport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "TWDomain/Doctor/DoctorProbeEngine.hpp"
#include "TWDomain/Doctor/DoctorService.hpp"
#include "tests/TWDomain/DomainTestSupport.hpp"
#include "tests/support/TestLocale.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

Instant at(const char* text) { return *ISODate::parse(text); }

DoctorProbe probe(std::string id, std::string status) {
  return DoctorProbe{std::move(id), "Label", std::move(status), "", std::nullopt, std::nullopt, std::nullopt};
}

DoctorReport sampleReport(std::string checkedAt) {
  return DoctorReport{"warn", std::move(checkedAt), 12, false,
                      {makeDoctorSection("cli_tools", "CLI tools", {probe("cli.git", "ok"), probe("cli.dart", "warn")})}};
}

TEST(DoctorReportTest, WorstStatusRollsUpOkWarnFail) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "ok"},
      {{"skipped"}, "ok"},
      {{"ok", "skipped", "warn"}, "warn"},
      {{"warn", "fail"}, "fail"},
      {{"never_run"}, "ok"},
  };
  for (const auto& [statuses, expected] : cases) EXPECT_EQ(worstStatus(statuses), expected);
  EXPECT_EQ(makeDoctorSection("s", "S", {}).status, "ok");
  const DoctorSection mixed = makeDoctorSection("s", "S", {probe("a", "ok"), probe("b", "warn"), probe("c", "skipped")});
  EXPECT_EQ(mixed.status, "warn");
  EXPECT_EQ(mixed.probes.size(), 3u);
}

TEST(DoctorReportTest, ProbesWriteNullsWhileReportsLeaveKeysOut) {
  const JSONValue probeJSON = probe("cli.git", "ok").toJSON();
  for (const char* key : {"fixCommand", "fixUrl", "durationMs"}) {
    ASSERT_NE(probeJSON[key], nullptr) << key;
    EXPECT_TRUE(probeJSON[key]->isNull()) << key;
  }
  const JSONValue placeholder = DoctorReport::neverRun().toJSON();
  EXPECT_EQ(placeholder["checkedAt"], nullptr);
  EXPECT_EQ(placeholder["durationMs"], nullptr);
  EXPECT_EQ(*placeholder["status"], JSONValue("never_run"));

  // Reading: a missing detail is empty, a missing stale is false, missing sections are none.
  const DoctorReport read = DoctorReport::fromJSON(JSONValue::parse(
      R"({"status": "ok", "sections": [{"id": "s", "label": "S", "status": "ok",
          "probes": [{"id": "p", "label": "P", "status": "ok"}]}]})"));
  EXPECT_EQ(read.sections.at(0).probes.at(0).detail, "");
  EXPECT_FALSE(read.stale);
  EXPECT_TRUE(DoctorReport::fromJSON(JSONValue::parse(R"({"status": "ok"})")).sections.empty());
  EXPECT_THROW(DoctorProbe::fromJSON(JSONValue::parse(R"({"id": "p", "label": "P"})")), JSONParseError);
}

TEST(DoctorReportTest, TimestampIsUtcWithSixDigitsAndZ) {
  testsupport::GermanBerlin german;
  const Instant instant = at("2025-03-01T09:30:15.250Z");
  EXPECT_EQ(doctorTimestamp(instant), "2025-03-01T09:30:15.250000Z");
}

class DoctorStateTest : public ::testing::Test {
 protected:
  void store(const std::string& text) { test::writeFile(DoctorStateStore::fileURL(dir_.path()), text); }
  test::TempDir dir_;
};

TEST_F(DoctorStateTest, SavesSortedAndReadsBack) {
  const DoctorReport report = sampleReport("2025-03-01T09:00:00.000000Z");
  DoctorStateStore::save(report, dir_.path() / "runtime");
  const std::string text = test::readFile(dir_.path() / "runtime" / "doctor-state.json");
  const JSONValue state = JSONValue::parse(text);
  ASSERT_EQ(state.objectValue()->size(), 2u);
  EXPECT_LT(text.find("\"report\""), text.find("\"schema_version\""));
  EXPECT_EQ(DoctorStateStore::load(dir_.path() / "runtime"), report);
}

TEST_F(DoctorStateTest, UnreadableFilesAreNeverRunAndStayUntouched) {
  const std::string report = R"({"status": "ok", "sections": []})";
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"schema_version": 1, "report": )" + report + "}", true},
      {R"({"schema_version": "1", "report": )" + report + "}", true},
      {R"({"schema_version": "+1", "report": )" + report + "}", true},
      {R"({"schema_version": 2, "report": )" + report + "}", false},
      {R"({"report": )" + report + "}", false},
      {R"({"schema_version": "one", "report": )" + report + "}", false},
      {R"({"schema_version": 1, "report": [1]})", false},
      {R"({"schema_version": 1, "report": {"status": "ok", "sections": [{"id": "s", "label": "S", "status": "ok",
          "probes": [{"id": "p", "label": "P"}]}]}})", false},
      {"not json", false},
      {"[1, 2]", false},
  };
  for (const auto& [text, readable] : cases) {
    store(text);
    EXPECT_EQ(DoctorStateStore::load(dir_.path()).has_value(), readable) << text;
    EXPECT_EQ(DoctorStateStore::currentReport(dir_.path(), Instant{}).status, readable ? "ok" : "never_run") << text;
    EXPECT_EQ(test::readFile(DoctorStateStore::fileURL(dir_.path())), text);
  }
  EXPECT_EQ(DoctorStateStore::currentReport(dir_.path() / "missing", Instant{}), DoctorReport::neverRun());
}

TEST_F(DoctorStateTest, StalenessIsWorkedOutFromCheckedAtWhenReading) {
  const Instant checked = at("2025-03-01T09:00:00Z");
  DoctorStateStore::save(sampleReport(doctorTimestamp(checked)), dir_.path());
  EXPECT_FALSE(DoctorStateStore::currentReport(dir_.path(), checked + 3600s).stale);
  EXPECT_TRUE(DoctorStateStore::currentReport(dir_.path(), checked + 3600500ms).stale);
  EXPECT_FALSE(DoctorStateStore::currentReport(dir_.path(), checked - 10s).stale);

  // A stored flag only counts when checkedAt cannot be read.
  DoctorReport flagged = sampleReport("yesterday");
  flagged.stale = true;
  DoctorStateStore::save(flagged, dir_.path());
  EXPECT_TRUE(DoctorStateStore::currentReport(dir_.path(), checked).stale);
  flagged.checkedAt = doctorTimestamp(checked - 600s);
  DoctorStateStore::save(flagged, dir_.path());
  EXPECT_FALSE(DoctorStateStore::currentReport(dir_.path(), checked).stale);
}

TEST(DoctorProbeEngineTest, SectionsKeepTheirOrderAndTheAgentSectionCounts) {
  DoctorProbeEngine::Deps deps;
  deps.now = [] { return at("2025-03-01T09:30:15.250Z"); };
  deps.which = [](const std::string& name) -> std::optional<std::string> {
    if (name == "flutter") std::this_thread::sleep_for(50ms);  // a slow early section
    return "/usr/bin/" + name;
  };
  deps.resolveFastlane = [] { return std::string("fastlane on PATH"); };
  deps.isDarwin = false;
  const std::vector<std::string> fixedOrder = {"google_sa",          "user_adc",  "asc_key", "cli_tools",
                                               "fastfile_contracts", "portfolio", "skills"};

  const DoctorReport withoutAgent = DoctorProbeEngine(deps).run();
  std::vector<std::string> ids;
  for (const auto& section : withoutAgent.sections) ids.push_back(section.id);
  EXPECT_EQ(ids, fixedOrder);
  EXPECT_EQ(withoutAgent.checkedAt, "2025-03-01T09:30:15.250000Z");
  EXPECT_TRUE(withoutAgent.durationMs.has_value());

  deps.agentSection = [] { return makeDoctorSection("agent", "Agent access", {probe("agent.socket", "fail")}); };
  const DoctorReport withAgent = DoctorProbeEngine(deps).run();
  ASSERT_EQ(withAgent.sections.size(), 8u);
  EXPECT_EQ(withAgent.sections.back().id, "agent");
  EXPECT_EQ(withAgent.status, "fail");

  // A throwing dependency is a failed probe, not a failed run.
  deps.resolveFastlane = []() -> std::string { throw std::runtime_error("fastlane not found"); };
  const DoctorReport failed = DoctorProbeEngine(deps).run();
  const auto& tools = failed.sections.at(3);
  auto fastlane = std::find_if(tools.probes.begin(), tools.probes.end(), [](auto& p) { return p.id == "cli.fastlane"; });
  ASSERT_NE(fastlane, tools.probes.end());
  EXPECT_EQ(fastlane->status, "fail");
  EXPECT_EQ(fastlane->detail, "fastlane not found — fastlane uploads your builds, listings and screenshots.");
  EXPECT_EQ(fastlane->fixCommand, "sudo apt install ruby-full ruby-bundler && sudo gem install fastlane");
  EXPECT_EQ(tools.status, "fail");
}

TEST(DoctorProbeEngineTest, GuardedRunTurnsThrowsAndHangsIntoFailedProbes) {
  DoctorProbeEngine::Deps deps;
  deps.probeTimeout = 0.3;
  deps.flights = std::make_shared<ProbeFlights<DoctorProbe>>();
  const DoctorProbeEngine engine(deps);

  const DoctorProbe thrown = engine.guarded("sa.play_token", "Guard label", []() -> DoctorProbe {
    throw DoctorCheckError("client_email missing from SA JSON; Bearer abc.def-123");
  });
  EXPECT_EQ(thrown.status, "fail");
  EXPECT_EQ(thrown.label, "Guard label");
  EXPECT_EQ(thrown.detail, "DoctorCheckError: client_email missing from SA JSON; Bearer [REDACTED]");
  EXPECT_FALSE(thrown.fixCommand);
  EXPECT_TRUE(thrown.durationMs);

  DoctorProbe own = probe("cli.git", "skipped");
  own.durationMs = 7;
  EXPECT_EQ(engine.guarded("cli.git", "git", [own] { return own; }).durationMs, 7);

  // A hung body answers at the deadline, and the next run joins it instead of starting another.
  auto release = std::make_shared<std::latch>(1);
  auto started = std::make_shared<std::atomic<int>>(0);
  auto hanging = [release, started] {
    ++*started;
    release->wait();
    return probe("cli.flutter", "ok");
  };
  for (int run = 0; run < 3; ++run) {
    const DoctorProbe late = engine.guarded("cli.flutter", "flutter", hanging);
    EXPECT_EQ(late.status, "fail");
    EXPECT_EQ(late.detail, "probe timed out after 0s");
  }
  EXPECT_EQ(started->load(), 1);
  release->count_down();
}

TEST(DoctorProbeEngineTest, ConcurrentProbesKeepTheirListedOrder) {
  std::latch lastDone(1);
  const std::vector<DoctorProbe> records = DoctorProbeEngine::runConcurrently({
      [&] {
        lastDone.wait();
        return probe("first", "ok");
      },
      [] { return probe("second", "warn"); },
      [&] {
        lastDone.count_down();
        return probe("third", "ok");
      },
  });
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].id, "first");
  EXPECT_EQ(records[2].id, "third");
}

TEST(DoctorProbeEngineTest, UnreadableSettingsReport) {
  const DoctorReport report = DoctorProbeEngine::unreadableConfigReport(
      "/data/config.json", std::runtime_error("bad JSON"), at("2025-03-01T09:00:00Z"));
  EXPECT_EQ(report.status, "fail");
  EXPECT_EQ(report.checkedAt, "2025-03-01T09:00:00.000000Z");
  EXPECT_EQ(report.durationMs, 0);
  ASSERT_EQ(report.sections.size(), 1u);
  EXPECT_EQ(report.sections[0].id, "config");
  EXPECT_EQ(report.sections[0].label, "Settings file");
  const DoctorProbe& readable = report.sections[0].probes.at(0);
  EXPECT_EQ(readable.id, "config.readable");
  EXPECT_EQ(readable.detail,
            "/data/config.json can't be read: bad JSON Fix the file (Settings → Reveal config.json), then "
            "Settings → Reload from disk.");
  EXPECT_FALSE(readable.durationMs);
}

TEST(DoctorServiceTest, RunsOneAtATimeAndStoresTheReport) {
  test::TempDir dir;
  std::latch release(1);
  std::atomic<int> runs{0};
  DoctorService service({dir.path() / "runtime", [&] {
                           ++runs;
                           release.wait();
                           return sampleReport(doctorTimestamp(std::chrono::system_clock::now()));
                         }});
  EXPECT_EQ(service.currentReport(std::chrono::system_clock::now()).status, "never_run");
  EXPECT_FALSE(service.isRunning());

  service.startRun();
  EXPECT_TRUE(service.isRunning());
  service.startRun();  // in flight: no second run
  release.count_down();
  while (service.isRunning()) std::this_thread::yield();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(service.currentReport(std::chrono::system_clock::now()).status, "warn");

  // A failed save is the run's failure; the stored report stays.
  fs::remove_all(dir.path() / "runtime");
  test::writeFile(dir.path() / "runtime", "a file where the folder should be");
  EXPECT_ANY_THROW(service.run());
  EXPECT_FALSE(service.isRunning());
}

}  // namespace
}  // namespace tw
