#include "TWExecution/ProcessRunner.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "TestSupport.hpp"

namespace tw {
namespace {

std::vector<std::string> texts(ProcessRunner::LineChannel& channel) {
  std::vector<std::string> out;
  while (auto line = channel.receive()) out.push_back(line->text);
  return out;
}

ProcessRunner::Handle sh(const std::string& script, bool stdinPipe = false,
                         std::optional<std::map<std::string, std::string>> env = test::plainEnvironment()) {
  return ProcessRunner::start("/bin/sh", {"-c", script}, std::nullopt, env, false, stdinPipe);
}

TEST(ProcessRunnerTests, EnvironmentIsInheritedOrExactlyTheGivenOne) {
  test::ScopedEnv marker("TW_RUNNER_MARKER", "inherited");
  auto inherited = ProcessRunner::start("/usr/bin/env", {}, std::nullopt, std::nullopt, false, false);
  auto lines = texts(*inherited.lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TW_RUNNER_MARKER=inherited"), lines.end());
  EXPECT_EQ(inherited.exitCode(), 0);

  auto empty = ProcessRunner::start("/usr/bin/env", {}, std::nullopt, std::map<std::string, std::string>{}, false, false);
  EXPECT_TRUE(texts(*empty.lines).empty());

  test::TempDir dir;
  auto pwd = ProcessRunner::start("/bin/pwd", {}, dir.str(), std::nullopt, false, false);
  EXPECT_EQ(texts(*pwd.lines), (std::vector<std::string>{dir.str()}));
}

TEST(ProcessRunnerTests, StaysInTheApplicationsProcessGroup) {
  auto handle = sh("exec sleep 30");
  EXPECT_EQ(::getpgid(handle.pid), ::getpgrp());
  handle.terminate();
  EXPECT_EQ(handle.exitCode(), SIGTERM);
}

TEST(ProcessRunnerTests, StandardInput) {
  auto closed = sh("cat; echo end");
  EXPECT_FALSE(closed.writeStdin);
  EXPECT_EQ(texts(*closed.lines), (std::vector<std::string>{"end"}));

  auto open = sh("head -c 1 | od -An -c", true);
  ASSERT_TRUE(open.writeStdin);
  open.writeStdin("r");
  auto lines = texts(*open.lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "   r");

  // Writing to a child that no longer reads is ignored (no SIGPIPE for us).
  auto gone = sh("exec 0<&-; exit 0", true);
  EXPECT_EQ(gone.exitCode(), 0);
  gone.writeStdin(std::string(100000, 'x'));
  gone.writeStdin("more");
}

TEST(ProcessRunnerTests, ExitCodesUseThePositiveSignalNumber) {
  EXPECT_EQ(sh("exit 5").exitCode(), 5);
  auto killed = sh("kill -KILL $$");
  EXPECT_EQ(killed.exitCode(), 9);

  auto handle = sh("sleep 0.2; exit 1");
  std::vector<int> codes(3);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&, i] { codes[i] = handle.exitCode(); });
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(codes, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(handle.currentExitCode(), 1);
}

TEST(ProcessRunnerTests, TerminateEscalatesToKill) {
  auto stubborn = sh("trap '' TERM; echo ready; while :; do sleep 0.1; done");
  EXPECT_EQ(stubborn.lines->receive()->text, "ready");
  auto start = std::chrono::steady_clock::now();
  stubborn.terminate();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_EQ(stubborn.exitCode(), SIGKILL);

  // An exited child is not signalled again, even after its pid is reaped.
  auto done = sh("exit 0");
  EXPECT_EQ(done.exitCode(), 0);
  done.terminate();
  EXPECT_EQ(done.exitCode(), 0);
}

TEST(ProcessRunnerTests, LaunchFailuresThrow) {
  EXPECT_THROW(ProcessRunner::start("/nonexistent/flutter", {"run"}, std::nullopt, std::nullopt, true, true),
               ProcessRunner::LaunchError);
  EXPECT_THROW(ProcessRunner::start("/bin/sh", {}, "/nonexistent-folder", std::nullopt, true, false),
               ProcessRunner::LaunchError);
}

TEST(ProcessRunnerTests, LongLinesWithoutNewlineAndRedaction) {
  auto handle = ProcessRunner::start("/bin/sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' a; echo; echo 'password=hunter2'"},
                                     std::nullopt, test::plainEnvironment(), true, false);
  auto lines = texts(*handle.lines);
  // The long line comes whole or in pieces, depending on how the reads fall.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "password=[REDACTED]");
  std::size_t total = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) total += lines[i].size();
  EXPECT_EQ(total, 300000u);
}

}  // namespace
}  // namespace tw
