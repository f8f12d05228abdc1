#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "Tidewell/Window/Screens/Doctor/DoctorPageModel.hpp"
#include "Tidewell/Window/Screens/Doctor/DoctorStatusText.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

DoctorReport reportAt(std::optional<std::string> checkedAt, std::vector<std::string> probeStatuses = {"ok"},
                      bool stale = false) {
  DoctorReport report;
  report.status = "ok";
  report.checkedAt = std::move(checkedAt);
  report.stale = stale;
  std::vector<DoctorProbe> probes;
  for (const auto& status : probeStatuses) probes.push_back({"p." + status, "Probe", status, "", {}, {}, {}});
  report.sections.push_back(makeDoctorSection("env", "Environment", probes));
  return report;
}

// The service's answers, and the off-GUI calls queued until the test lets them finish.
struct Harness {
  DoctorReport stored = DoctorReport::neverRun();
  bool serviceRunning = false;
  std::deque<std::function<DoctorReport()>> runs;  // answers of run() in order; empty: throws
  int runCalls = 0;
  int invalidations = 0;
  int changes = 0;
  std::deque<std::function<void()>> pending;
  Instant now = *ISODate::parse("2026-05-01T12:00:00Z");

  DoctorPageModel model{DoctorPageModel::Deps{
      [this](Instant) { return stored; },
      [this] { return serviceRunning; },
      [this] {
        ++runCalls;
        if (runs.empty()) throw std::runtime_error("keychain locked");
        auto answer = runs.front();
        runs.pop_front();
        return answer();
      },
      [this] { ++invalidations; },
      [this] { return now; },
      [this](const std::string&, std::function<DoctorPageModel::Outcome()> work,
             std::function<void(DoctorPageModel::Outcome)> deliver) {
        pending.push_back([work, deliver] { deliver(work()); });
      }}};

  Harness() { model.setOnChange([this] { ++changes; }); }
  void drain() {
    while (!pending.empty()) {
      auto next = pending.front();
      pending.pop_front();
      next();
    }
  }
};

TEST(DoctorPageModel, FirstVisitWithNothingStoredGoesFromLoadingToNeverRun) {
  Harness h;
  EXPECT_EQ(h.model.body(), DoctorPageModel::Body::loading);
  h.model.load();
  h.drain();
  EXPECT_EQ(h.model.body(), DoctorPageModel::Body::neverRun);
  EXPECT_FALSE(h.model.statusLine());
  EXPECT_EQ(h.runCalls, 0) << "the page never starts a run by itself";
}

TEST(DoctorPageModel, RunChecksDisablesAtOnceInvalidatesToolsAndShowsTheResult) {
  Harness h;
  h.model.load();
  h.drain();
  h.runs.push_back([] { return reportAt("2026-05-01T11:59:00Z", {"fail"}); });
  h.model.runChecks();
  EXPECT_TRUE(h.model.running());
  h.model.runChecks();  // a second press while running does nothing
  h.model.poll();       // nor does the poll
  EXPECT_EQ(h.pending.size(), 1u);
  h.drain();
  EXPECT_FALSE(h.model.running());
  EXPECT_EQ(h.runCalls, 1);
  EXPECT_EQ(h.invalidations, 1);
  EXPECT_EQ(h.model.body(), DoctorPageModel::Body::sections);
  EXPECT_TRUE(h.model.showsAgentBanner());
  EXPECT_EQ(*h.model.statusLine(), "Last run: 1m ago");
}

TEST(DoctorPageModel, FailedRunKeepsTheReportAndTheNextSuccessClearsTheError) {
  Harness h;
  h.stored = reportAt("2026-05-01T10:00:00Z", {"ok"}, true);
  h.model.load();
  h.drain();
  h.model.runChecks();  // no answer queued: the run throws
  h.drain();
  ASSERT_TRUE(h.model.runError());
  EXPECT_EQ(*h.model.runError(), "keychain locked");
  EXPECT_TRUE(h.model.showsStaleBanner()) << "the stale report stays under the error";
  h.runs.push_back([] { return reportAt("2026-05-01T12:00:00Z"); });
  h.model.runChecks();
  EXPECT_FALSE(h.model.runError()) << "cleared as the run starts";
  h.drain();
  EXPECT_FALSE(h.model.showsStaleBanner());
  EXPECT_FALSE(h.model.showsAgentBanner());
}

TEST(DoctorPageModel, PollFollowsAnotherCallersRunWithoutInvalidatingTools) {
  Harness h;
  h.serviceRunning = true;
  h.runs.push_back([] { return reportAt("2026-05-01T12:00:00Z"); });
  h.model.load();
  h.drain();
  EXPECT_FALSE(h.model.running());
  EXPECT_EQ(h.runCalls, 1);
  EXPECT_EQ(h.invalidations, 0);
  EXPECT_EQ(h.model.report()->checkedAt, "2026-05-01T12:00:00Z");
}

TEST(DoctorPageModel, PollReplacesTheReportOnlyOnANewCheckedAt) {
  Harness h;
  h.stored = reportAt("2026-05-01T11:00:00Z");
  h.model.load();
  h.drain();
  const int before = h.changes;
  h.stored.stale = true;  // same checkedAt: the page keeps what it shows
  h.model.poll();
  h.drain();
  EXPECT_EQ(h.changes, before);
  EXPECT_FALSE(h.model.report()->stale);
  h.stored = reportAt("2026-05-01T11:30:00Z", {"fail"});
  h.model.poll();
  h.drain();
  EXPECT_EQ(h.model.report()->checkedAt, "2026-05-01T11:30:00Z");
}

TEST(DoctorPageModel, AFollowedRunThatFailsLeavesNoReportAndThePollIgnoresThePlaceholder) {
  Harness h;
  h.serviceRunning = true;
  h.model.load();  // no answer queued: the followed run fails
  h.drain();
  h.serviceRunning = false;
  EXPECT_EQ(h.model.body(), DoctorPageModel::Body::nothing);
  h.model.poll();
  h.drain();
  EXPECT_FALSE(h.model.report());
  h.stored = reportAt("2026-05-01T11:00:00Z");
  h.model.poll();
  h.drain();
  EXPECT_TRUE(h.model.report());
  EXPECT_TRUE(h.model.runError()) << "the poll leaves the error notice alone";
}

TEST(DoctorPageModel, LastRunTextAndStatusRow) {
  const Instant now = *ISODate::parse("2026-05-01T12:00:00Z");
  EXPECT_EQ(DoctorPageModel::lastRunText("2026-05-01T11:55:00Z", std::nullopt, now), "last run: 5m ago");
  EXPECT_EQ(DoctorPageModel::lastRunText("2026-05-01T11:55:00Z", 0, now), "last run: 5m ago · 0ms");
  EXPECT_EQ(DoctorPageModel::lastRunText("yesterday", 1234, now), "last run: yesterday · 1234ms");

  Harness h;
  h.stored = reportAt(std::nullopt);
  h.model.load();
  h.drain();
  EXPECT_EQ(h.model.body(), DoctorPageModel::Body::sections);
  EXPECT_FALSE(h.model.statusLine()) << "no checkedAt: no status row";
}

TEST(DoctorPageModel, AgentBannerNeedsAFailNotAWarnOrSkip) {
  EXPECT_FALSE(DoctorPageModel::hasFailure(reportAt("t", {"warn", "ok", "skipped"})));
  EXPECT_TRUE(DoctorPageModel::hasFailure(reportAt("t", {"ok", "fail"})));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

DoctorProbe probe(std::string id, std::string status, std::string detail = "") {
  return {std::move(id), "Probe", std::move(status), std::move(detail), {}, {}, {}};
}

DoctorSection sectionOf(std::vector<std::string> statuses) {
  std::vector<DoctorProbe> probes;
  for (const auto& status : statuses) probes.push_back(probe("p", status));
  return makeDoctorSection("s", "Section", probes);
}

TEST(DoctorStatusText, SectionSummaryCountsFailsBeforeWarns) {
  using DoctorStatusText::sectionSummary;
  EXPECT_EQ(sectionSummary(sectionOf({})), "0 checks");
  EXPECT_EQ(sectionSummary(sectionOf({"ok"})), "1 check");
  EXPECT_EQ(sectionSummary(sectionOf({"fail", "fail", "warn", "warn", "warn"})), "5 checks · 2 need a fix");
  EXPECT_EQ(sectionSummary(sectionOf({"fail", "ok"})), "2 checks · 1 needs a fix");
  EXPECT_EQ(sectionSummary(sectionOf({"warn", "ok"})), "2 checks · 1 worth a look");
}

TEST(DoctorStatusText, SummaryBadgesInOrderAndOnlyWhenCounted) {
  auto texts = [](const std::vector<DoctorSection>& sections) {
    std::vector<std::string> out;
    for (const auto& badge : DoctorStatusText::summaryBadges(sections)) out.push_back(badge.text);
    return out;
  };
  EXPECT_EQ(texts({}), std::vector<std::string>{"0 passing"});
  EXPECT_EQ(texts({sectionOf({"fail", "ok", "ok", "skipped"}), sectionOf({"ok", "ok", "ok", "skipped", "later"})}),
            (std::vector<std::string>{"1 needs a fix", "5 passing", "2 skipped"}));
}

TEST(DoctorStatusText, StatusWordsAndTones) {
  using DoctorStatusText::Tone;
  EXPECT_EQ(DoctorStatusText::label("warn"), "Worth a look");
  EXPECT_EQ(DoctorStatusText::label("skipped"), "Skipped");
  EXPECT_EQ(DoctorStatusText::label("Later"), "Later");
  EXPECT_EQ(DoctorStatusText::tone("skipped"), Tone::neutral);
  EXPECT_EQ(DoctorStatusText::tone("OK"), Tone::neutral) << "compared exactly";
  EXPECT_STREQ(DoctorStatusText::symbol(Tone::neutral), "circle.dashed");
}

TEST(DoctorStatusText, SettingsLinkOnlyForFailOrWarnByIdRule) {
  struct Case {
    const char* id;
    const char* status;
    std::optional<std::string> anchor;
  };
  const Case cases[] = {
      {"agent.socket", "warn", "agent"},       {"sa.play_configured", "ok", std::nullopt},
      {"sa.play_configured", "fail", "credentials"}, {"asc.configured", "warn", "credentials"},
      {"adc.token", "fail", "credentials"},    {"adc.tokenx", "fail", std::nullopt},
      {"portfolio.roots", "fail", "roots"},    {"portfolio.roots.extra", "fail", std::nullopt},
      {"flutter.path", "fail", std::nullopt},  {"agent.socket", "skipped", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto link = DoctorStatusText::settingsLink(probe(c.id, c.status));
    EXPECT_EQ(link ? std::optional<std::string>(link->anchor) : std::nullopt, c.anchor) << c.id << " " << c.status;
  }
}

TEST(DoctorStatusText, DetailsAndFixLinks) {
  EXPECT_FALSE(DoctorStatusText::hasDetails(probe("x", "fail")));
  auto withUrl = probe("x", "ok");
  withUrl.fixUrl = "https://cloud.google.com/sdk";
  EXPECT_TRUE(DoctorStatusText::hasDetails(withUrl));
  EXPECT_EQ(DoctorStatusText::fixLink(withUrl), "https://cloud.google.com/sdk");
  for (const char* bad : {"not a url", "file:///etc/passwd", "javascript:alert(1)", "http://plain.example", "https://"}) {
    withUrl.fixUrl = bad;
    EXPECT_FALSE(DoctorStatusText::fixLink(withUrl)) << bad;
    EXPECT_TRUE(DoctorStatusText::hasDetails(withUrl)) << "a bad link still counts as a detail";
  }
}

}  // namespace
}  // namespace tw
