#include <gtest/gtest.h>

#include "TWDomain/Handoffs/SkillHandoff.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::TempDir;
using testsupport::writeText;

// A clock that moves only when the driver sleeps, recording each pause.
struct SteppingClock {
  std::chrono::nanoseconds at{0};
  std::vector<std::chrono::nanoseconds> pauses;
  HandoffClock clock() {
    return {[this] { return at; },
            [this](std::chrono::nanoseconds span, std::stop_token stop) {
              pauses.push_back(span);
              at += span;
              return !stop.stop_requested();
            }};
  }
};

struct DriverRun {
  std::vector<SkillHandoff::Phase> phases;
  std::vector<std::chrono::nanoseconds> probes;
  int injected = 0;
};

TEST(SkillHandoff, EndsWithOneOutcomePerPath) {
  using Kind = SkillHandoff::Outcome<int>::Kind;
  struct Case {
    const char* name;
    std::function<std::optional<std::string>()> prepare;
    int answerOnProbe;  // 0: never
    std::optional<std::chrono::nanoseconds> timeout;
    Kind expected;
    std::size_t probes;
  };
  const std::vector<Case> cases{
      {"skill missing", [] { return std::nullopt; }, 1, 10s, Kind::skillMissing, 0},
      {"prepare fails", []() -> std::optional<std::string> { throw std::runtime_error("no app"); }, 1, 10s,
       Kind::failed, 0},
      {"already there", [] { return std::optional<std::string>("/skill"); }, 1, 10s, Kind::finished, 1},
      {"zero limit probes once", [] { return std::optional<std::string>("/skill"); }, 0, 0s, Kind::timedOut, 1},
      {"limit of 4 s", [] { return std::optional<std::string>("/skill"); }, 0, 4s, Kind::timedOut, 4},
      {"no limit", [] { return std::optional<std::string>("/skill"); }, 7, std::nullopt, Kind::finished, 7},
  };
  for (const Case& c : cases) {
    SteppingClock clock;
    DriverRun run;
    SkillHandoff::Deps<int> deps{c.prepare, [&](const std::string&) { ++run.injected; },
                                 [&]() -> std::optional<int> {
                                   run.probes.push_back(clock.at);
                                   if (static_cast<int>(run.probes.size()) == c.answerOnProbe) return 42;
                                   return std::nullopt;
                                 }};
    const auto outcome = SkillHandoff::run<int>(deps, {1500ms, c.timeout},
                                                [&](SkillHandoff::Phase phase) { run.phases.push_back(phase); }, {},
                                                clock.clock());
    EXPECT_EQ(outcome.kind, c.expected) << c.name;
    EXPECT_EQ(run.probes.size(), c.probes) << c.name;
    if (c.expected == Kind::failed) EXPECT_EQ(outcome.message, "no app");
    if (c.expected == Kind::finished) EXPECT_EQ(outcome.value, 42);
    EXPECT_EQ(run.injected, c.probes > 0 ? 1 : 0) << c.name;
    EXPECT_EQ(run.phases.size(), c.probes > 0 ? 3u : 1u) << c.name;
  }
  // The last pause is cut so the final probe lands on the deadline.
  SteppingClock clock;
  std::vector<std::chrono::nanoseconds> probes;
  SkillHandoff::run<int>({[] { return std::optional<std::string>("/skill"); }, [](const std::string&) {},
                          [&]() -> std::optional<int> {
                            probes.push_back(clock.at);
                            return std::nullopt;
                          }},
                         {1500ms, 4s}, [](SkillHandoff::Phase) {}, {}, clock.clock());
  EXPECT_EQ(probes, (std::vector<std::chrono::nanoseconds>{0s, 1500ms, 3000ms, 4000ms}));
}

TEST(SkillHandoff, CancellingDuringAPauseEndsWithoutAnotherProbe) {
  std::stop_source source;
  int probes = 0;
  HandoffClock clock{[] { return std::chrono::nanoseconds(0); },
                     [&](std::chrono::nanoseconds, std::stop_token) {
                       source.request_stop();
                       return false;
                     }};
  const auto outcome = SkillHandoff::run<int>(
      {[] { return std::optional<std::string>("/skill"); }, [](const std::string&) {},
       [&]() -> std::optional<int> {
         ++probes;
         return std::nullopt;
       }},
      {1500ms, std::nullopt}, [](SkillHandoff::Phase) {}, source.get_token(), clock);
  EXPECT_EQ(outcome.kind, SkillHandoff::Outcome<int>::Kind::cancelled);
  EXPECT_EQ(probes, 1);
}

// A fake skill in a child process writes its Markdown, then its done marker, while the watcher polls.
TEST(DoneMarkerWatcher, SeesTheMarkerAFakeSkillWritesLast) {
  TempDir project;
  const fs::path folder = project.path / ".tovrik/cs/review-reply";
  fs::create_directories(folder);
  const fs::path script = project.path / "fake-skill.sh";
  writeText(script, "#!/bin/sh\nsleep 0.2\nprintf 'Thanks for the review!' > \"$1/latest.md\"\n"
                    "printf '{\"skill\":\"kel-cs-review-reply\"}' > \"$1/latest.done.tmp\"\n"
                    "mv \"$1/latest.done.tmp\" \"$1/latest.done\"\n");
  fs::permissions(script, fs::perms::owner_all);
  const pid_t skill = testsupport::spawnProgram("/bin/sh", {script.string(), folder.string()}, {"PATH=/usr/bin:/bin"});
  const CSMarkerStore store{project.path};
  EXPECT_TRUE(DoneMarkerWatcher::wait(store, CSMarkerKind::reviewReply, 120s, 20ms));
  EXPECT_EQ(testsupport::waitExit(skill), 0);
  EXPECT_EQ(store.read(CSMarkerKind::reviewReply)->markdown, "Thanks for the review!");
}

TEST(DoneMarkerWatcher, AnswersFalseOnTimeOutAndForAFolderLinkedOutOfTheProject) {
  TempDir project, outside;
  SteppingClock clock;
  EXPECT_FALSE(DoneMarkerWatcher::waitForFile(project.path / "never.done", 4s, 1500ms, {}, clock.clock()));
  EXPECT_EQ(clock.pauses, (std::vector<std::chrono::nanoseconds>{1500ms, 1500ms, 1000ms}));

  writeText(outside.path / "cs/review-reply/latest.done", "{}");
  fs::create_directory_symlink(outside.path, project.path / ".tovrik");
  SteppingClock linked;
  EXPECT_FALSE(DoneMarkerWatcher::wait(CSMarkerStore{project.path}, CSMarkerKind::reviewReply, 4s, 1s, {},
                                       linked.clock()));
  EXPECT_TRUE(linked.pauses.empty());
}

}  // namespace
}  // namespace tw
