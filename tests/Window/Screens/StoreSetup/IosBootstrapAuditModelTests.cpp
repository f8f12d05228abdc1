#include <gtest/gtest.h>

#include <deque>

#include "Tidewell/Window/Screens/StoreSetup/IosBootstrapAuditModel.hpp"

namespace tw::testing {
namespace {

using Severity = IosBootstrapAudit::Severity;
using Toast = std::tuple<ToastTone, std::string, std::optional<std::string>>;

IosBootstrapAudit::Finding finding(Severity severity) {
  IosBootstrapAudit::Finding made;
  made.severity = severity;
  made.title = "gap";
  return made;
}

// Off-thread work, GUI-thread tasks and the pauses between hand-offs wait in queues the test drains.
struct AuditModelFixture : ::testing::Test {
  std::deque<std::function<void(std::stop_token)>> background;
  std::deque<std::function<void()>> main;
  std::vector<std::chrono::milliseconds> pauses;
  IosBootstrapAudit::Result result;
  int audits = 0;
  std::vector<std::string> sent;
  std::set<std::string> failing;
  std::vector<Toast> toasts;
  std::vector<std::string> copied;
  std::shared_ptr<IosBootstrapAuditModel> model;

  AuditModelFixture() {
    result.appId = "weather";
    result.canRun = true;
  }

  IosBootstrapAuditModel::Backend backend() {
    IosBootstrapAuditModel::Backend fake;
    fake.audit = [this](const std::string& appID, const std::filesystem::path& root) {
      EXPECT_EQ(appID, "weather");
      EXPECT_EQ(root, "/projects/weather");
      ++audits;
      return result;
    };
    fake.start = [this](const HandoffService::Request& request, const AppSummary&) {
      EXPECT_EQ(request.feature, "ios_bootstrap_fixes");
      const auto command = request.params.at("slashCommands").arrayValue()->front().stringPointer();
      sent.push_back(*command);
      if (failing.count(*command)) throw std::runtime_error("session gone");
    };
    fake.agentName = [] { return std::string("Claude"); };
    fake.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts.emplace_back(tone, title, detail);
    };
    fake.copyText = [this](const std::string& text) { copied.push_back(text); };
    fake.background = [this](std::function<void(std::stop_token)> work) { background.push_back(std::move(work)); };
    fake.toMain = [this](std::function<void()> task) { main.push_back(std::move(task)); };
    fake.after = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      pauses.push_back(delay);
      main.push_back(std::move(task));
    };
    return fake;
  }
  void settle() {
    while (!background.empty() || !main.empty()) {
      while (!background.empty()) {
        auto work = std::move(background.front());
        background.pop_front();
        work({});
      }
      if (!main.empty()) {
        auto task = std::move(main.front());
        main.pop_front();
        task();
      }
    }
  }
  void open() {
    AppSummary app;
    app.id = "weather";
    app.path = "/projects/weather";
    app.name = "Weather Now";
    model = IosBootstrapAuditModel::make(backend(), app);
  }
};

TEST_F(AuditModelFixture, OneAuditAtATimeAndTheResultStays) {
  open();
  model->load();
  EXPECT_TRUE(model->auditing());
  model->copyReport();  // nothing audited yet
  settle();
  EXPECT_EQ(audits, 1);
  EXPECT_TRUE(copied.empty());
  EXPECT_TRUE(toasts.empty());
  EXPECT_TRUE(model->audit());
  model->load();
  EXPECT_TRUE(model->audit());  // the earlier result stays while the next audit runs
}

TEST_F(AuditModelFixture, SummaryCountsBlockersAndImportantFindings) {
  const std::vector<std::pair<std::vector<Severity>, std::string>> cases{
      {{Severity::polish}, "ready"},
      {{Severity::blocker}, "1 blocker"},
      {{Severity::blocker, Severity::blocker, Severity::blocker, Severity::important, Severity::polish},
       "3 blockers, 1 important"},
      {{Severity::important, Severity::important}, "2 important"},
  };
  for (const auto& [severities, text] : cases) {
    result.findings.clear();
    for (auto severity : severities) result.findings.push_back(finding(severity));
    open();
    settle();
    EXPECT_EQ(model->summary(), text);
    EXPECT_EQ(model->hasBlocker(), severities.front() == Severity::blocker);
  }
}

TEST_F(AuditModelFixture, TheReportListsSkillsThenManualEdits) {
  struct Case {
    bool canRun, fullyWired;
    std::vector<std::string> skills, edits;
    std::string report;
  };
  const std::string title = "# iOS bring-up — Weather Now\n\n";
  const std::vector<Case> cases{
      {false, false, {}, {}, title + "Audit did not run."},
      {true, true, {}, {}, title + "iOS appears fully wired — no gaps detected."},
      {true, false, {}, {}, "# iOS bring-up — Weather Now"},
      {true, false, {"/kel-flutter-ios-signing"}, {}, title + "## Run these skills, in order\n1. /kel-flutter-ios-signing"},
      {true, false, {"/a", "/b x"}, {"Info.plist: add key"},
       title + "## Run these skills, in order\n1. /a\n2. /b x\n\n## Manual edits\n- Info.plist: add key"},
  };
  for (const auto& c : cases) {
    result.canRun = c.canRun;
    result.fullyWired = c.fullyWired;
    result.recommendedSkills = c.skills;
    result.manualEdits = c.edits;
    open();
    settle();
    EXPECT_EQ(model->reportMarkdown(), c.report);
  }
  model->copyReport();
  EXPECT_EQ(copied.back(), cases.back().report);
  EXPECT_EQ(toasts.back(), (Toast{ToastTone::ok, "Report copied", std::nullopt}));
}

TEST_F(AuditModelFixture, SendingASkillOnlyOnceAndOnlyWhenCovered) {
  open();
  settle();
  std::vector<bool> answers;
  model->sendSkill("/kel-unknown", [&](bool ok) { answers.push_back(ok); });
  model->sendSkill("/kel-flutter-ios-signing", [&](bool ok) { answers.push_back(ok); });
  EXPECT_EQ(model->injecting(), std::set<std::string>{"/kel-flutter-ios-signing"});
  model->sendSkill("/kel-flutter-ios-signing", [&](bool ok) { answers.push_back(ok); });
  settle();
  EXPECT_EQ(sent, std::vector<std::string>{"/kel-flutter-ios-signing"});
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(model->injecting().empty());
  EXPECT_EQ(toasts, (std::vector<Toast>{{ToastTone::ok, "Sent to Claude", "/kel-flutter-ios-signing"}}));
}

TEST_F(AuditModelFixture, RunAllHandsTheSkillsOverOneByOne) {
  result.recommendedSkills = {"/kel-flutter-ios-signing", "/kel-unknown", "/kel-flutter-admob-ios — needs: banner"};
  open();
  settle();
  std::vector<std::string> progress;
  model->addObserver([&](IosBootstrapAuditModel::Field field) {
    if (field == IosBootstrapAuditModel::Field::runProgress && model->runProgress())
      progress.push_back(*model->runProgress());
  });
  model->runAll();
  EXPECT_TRUE(model->runningAll());
  settle();
  EXPECT_EQ(progress, (std::vector<std::string>{"Running… (1/3)", "Running… (2/3)", "Running… (3/3)"}));
  EXPECT_EQ(sent, (std::vector<std::string>{"/kel-flutter-ios-signing", "/kel-flutter-admob-ios"}));
  EXPECT_EQ(pauses.size(), 3u);
  EXPECT_EQ(pauses.front(), std::chrono::milliseconds(250));
  EXPECT_EQ(toasts[1], (Toast{ToastTone::warn, "Skipped /kel-unknown", "no covering feature yet"}));
  EXPECT_FALSE(model->runningAll());
  EXPECT_FALSE(model->runProgress());
}

TEST_F(AuditModelFixture, RunAllStopsAtAFailureOrWhenAborted) {
  result.recommendedSkills = {"/kel-flutter-ios-signing", "/kel-firebase-analytics"};
  failing = {"/kel-flutter-ios-signing"};
  open();
  settle();
  model->runAll();
  settle();
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<1>(toasts.back()), "Couldn't send to Claude");
  EXPECT_FALSE(model->runningAll());

  failing.clear();
  sent.clear();
  model->runAll();
  model->setAborted(true);  // "Cancel" during the first hand-off: it completes, nothing follows
  settle();
  EXPECT_EQ(sent, std::vector<std::string>{"/kel-flutter-ios-signing"});
  EXPECT_FALSE(model->runningAll());
}

}  // namespace
}  // namespace tw::testing
