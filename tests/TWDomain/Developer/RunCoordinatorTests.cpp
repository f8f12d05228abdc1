#include <gtest/gtest.h>

#include "TWCore/EventBus.hpp"
#include "TWDomain/Developer/RunCoordinator.hpp"
#include "TWExecution/JobManager.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/FakeFlutter.hpp"
#include "tests/support/Thrown.hpp"

namespace tw {
namespace {

using testsupport::thrown;

struct CoordinatorFixture {
  testsupport::TempFolder folder;
  JobManager jobs;
  std::filesystem::path flutter = testsupport::writeFakeFlutter(folder.path());
  std::unique_ptr<ToolLocator> locator = testsupport::locatorFindingFlutter(flutter, folder / "home");
  FlutterRunner runner{jobs, *locator, TWPaths(folder / "data"), 5.0};
  EventBus bus;
  EventBus::Stream events = bus.subscribe();
  RunCoordinator coordinator{runner, &bus};

  std::optional<TWEvent::RunStateChanged> nextRunChange() {
    while (auto event = events.tryReceive()) {
      if (const auto* change = std::get_if<TWEvent::RunStateChanged>(&event->value)) return *change;
    }
    return std::nullopt;
  }

  std::string start(RunMode mode, bool replace = false) {
    return coordinator.start("notes", folder.str(), "linux", mode, 60, replace);
  }
};

std::string detailText(const AgentError& error, const std::string& key) {
  auto found = error.detail.find(key);
  return found == error.detail.end() ? "<none>" : found->second.stringValue().value_or("<not text>");
}

TEST(RunCoordinatorTest, RefusesOrReplacesALiveRun) {
  CoordinatorFixture f;
  auto first = f.start(RunMode::debug);
  auto conflict = thrown<AgentError>([&] { f.start(RunMode::profile); });
  EXPECT_EQ(conflict->code, AgentError::Code::conflict);
  EXPECT_EQ(conflict->message, "notes already has a live flutter run");
  EXPECT_EQ(detailText(*conflict, "existingJobId"), first);
  EXPECT_EQ(detailText(*conflict, "deviceId"), "linux");
  EXPECT_EQ(detailText(*conflict, "mode"), "debug");
  EXPECT_EQ(detailText(*conflict, "reason"), "already_running");

  auto second = f.start(RunMode::profile, true);
  EXPECT_NE(second, first);
  EXPECT_EQ(f.nextRunChange(), (TWEvent::RunStateChanged{"notes", first}));
  EXPECT_EQ(f.nextRunChange(), (TWEvent::RunStateChanged{"notes", second}));
  EXPECT_TRUE(f.jobs.isDone(first));
  auto notDebug = thrown<AgentError>([&] { f.coordinator.hot("notes", false); });
  EXPECT_EQ(notDebug->message, "hot reload needs a debug-mode run (this one is profile)");
  EXPECT_EQ(detailText(*notDebug, "reason"), "not_debug_mode");

  f.coordinator.stop("notes");
  EXPECT_EQ(f.nextRunChange(), (TWEvent::RunStateChanged{"notes", std::nullopt}));
  auto missing = thrown<AgentError>([&] { f.coordinator.stop("notes"); });
  EXPECT_EQ(missing->code, AgentError::Code::notFound);
  EXPECT_EQ(missing->message, "live run not found: notes");
  EXPECT_EQ(thrown<AgentError>([&] { f.coordinator.hot("notes", true); })->code, AgentError::Code::notFound);
}

TEST(RunCoordinatorTest, MissingFlutterIsAPreconditionAndStartsAreAnnounced) {
  testsupport::TempFolder folder;
  JobManager jobs;
  auto nowhere = testsupport::locatorFindingFlutter(std::nullopt, folder / "home");
  FlutterRunner runner(jobs, *nowhere, TWPaths(folder / "data"), 5.0);
  EventBus bus;
  auto events = bus.subscribe();
  RunCoordinator coordinator(runner, &bus);
  auto error = thrown<AgentError>([&] { coordinator.start("a", folder.str(), "d", RunMode::debug, 60, true); });
  EXPECT_EQ(error->code, AgentError::Code::preconditionFailed);
  EXPECT_EQ(error->message, ToolMissingCopy::flutter());
  EXPECT_EQ(detailText(*error, "reason"), "spawn_failed");
  coordinator.clearLastError("a");
  EXPECT_FALSE(events.tryReceive());
}

}  // namespace
}  // namespace tw
