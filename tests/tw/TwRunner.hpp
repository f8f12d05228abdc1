#pragma once
// Runs the built `tw` helper as a child process with a chosen environment and standard input.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>
#include "tests/support/TestPaths.hpp"

namespace tw::testing {

struct TwResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string twBinary() { return std::string(TW_BINARY_DIR) + "/tw/tw"; }

inline TwResult runTw(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                      const std::string& input = {}, const std::string& binary = twBinary()) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> argvText{binary};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : argvText) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  for (const auto& [key, value] : environment) envText.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  TwResult result;
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return result;
  }
  std::string_view pending = input;
  int inFd = in[1];
  if (pending.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  bool outOpen = true, errOpen = true;
  char buffer[65536];
  while (outOpen || errOpen) {
    pollfd entries[3];
    int count = 0;
    int outIndex = -1, errIndex = -1, inIndex = -1;
    if (outOpen) { outIndex = count; entries[count++] = {out[0], POLLIN, 0}; }
    if (errOpen) { errIndex = count; entries[count++] = {err[0], POLLIN, 0}; }
    if (inFd >= 0) { inIndex = count; entries[count++] = {inFd, POLLOUT, 0}; }
    if (::poll(entries, static_cast<nfds_t>(count), -1) < 0) continue;
    if (inIndex >= 0 && entries[inIndex].revents) {
      ssize_t written = ::write(inFd, pending.data(), pending.size());
      if (written > 0) pending.remove_prefix(static_cast<std::size_t>(written));
      if (written <= 0 || pending.empty()) {
        ::close(inFd);
        inFd = -1;
      }
    }
    auto drain = [&](int index, int fd, std::string& sink, bool& open) {
      if (index < 0 || !entries[index].revents) return;
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        open = false;
      } else {
        sink.append(buffer, static_cast<std::size_t>(got));
      }
    };
    drain(outIndex, out[0], result.out, outOpen);
    drain(errIndex, err[0], result.err, errOpen);
  }
  if (inFd >= 0) ::close(inFd);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace tw::testing
