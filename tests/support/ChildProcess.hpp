#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tw::testsupport {

// The children a test started and has not waited for. A test that stops at a failed assertion
// would leave them running past its end, and past the test program's; they end with the test.
class UnwaitedChildren final : public ::testing::EmptyTestEventListener {
 public:
  static UnwaitedChildren& shared() {
    static UnwaitedChildren* listener = [] {
      auto* made = new UnwaitedChildren;
      ::testing::UnitTest::GetInstance()->listeners().Append(made);  // the list owns it
      return made;
    }();
    return *listener;
  }
  void started(pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
  }
  void waited(pid_t pid) {
    std::lock_guard lock(mutex_);
    std::erase(pids_, pid);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard lock(mutex_);
    for (pid_t pid : pids_) {
      // Only a child not yet reaped: a reaped one's id may belong to another process by now.
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) continue;
      if (info.si_pid == 0) ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    pids_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<pid_t> pids_;
};

// Starts `program` with the arguments after it and exactly the given environment ("NAME=value").
inline pid_t spawnProgram(std::string program, std::vector<std::string> arguments, std::vector<std::string> environment) {
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  if (pid > 0) UnwaitedChildren::shared().started(pid);
  return pid;
}

// The child's exit code, or 128 + the signal that ended it.
inline int waitExit(pid_t pid) {
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  UnwaitedChildren::shared().waited(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Polls a condition a child brings about; the bound only keeps a broken run from hanging.
inline bool eventually(const std::function<bool()>& condition, int attempts = 1500) {
  for (int i = 0; i < attempts; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace tw::testsupport
