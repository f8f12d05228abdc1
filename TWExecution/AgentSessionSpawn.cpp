// Starting a session's child: on a pseudo-terminal (terminal engine) or on pipes (structured).
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TWCore/Localization.hpp"
#include "TWExecution/AgentLaunch.hpp"
#include "TWExecution/AgentSessionCore.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/LiveChildren.hpp"
#include "TWExecution/ToolLocator.hpp"

namespace tw {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::string safeAppID(const std::string& appID) {
  std::string safe = appID;
  for (char& c : safe) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) c = '_';
  }
  return safe;
}

void closeIfOpen(int fd) {
  if (fd >= 0) ::close(fd);
}

void addNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Owns the spawn's file actions and attributes for the length of one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::pair<std::string, std::vector<std::string>> AgentSessionRegistry::Core::launchCommand(
    Lock& lock, const std::optional<std::string>& model, AgentEngine spawnEngine,
    const std::optional<std::string>& resumeID) {
  if (argvOverride) return argvOverride(model);
  if (cachedBinary && !isExecutableFile(*cachedBinary)) cachedBinary.reset();
  if (!cachedBinary) {
    lock.unlock();
    std::optional<std::string> found;
    if (locator) found = locator->locate(kind == AgentKind::claude ? Tool::claude : Tool::codex);
    lock.lock();
    if (!found) throw AgentSessionError::binaryNotFound(kind);
    cachedBinary = found;
  }
  std::optional<std::string> pluginDir;
  if (skillPluginDir) pluginDir = skillPluginDir->string();
  auto arguments = spawnEngine == AgentEngine::terminal
                       ? AgentLaunch::terminalArguments(kind, model, pluginDir)
                       : AgentLaunch::structuredArguments(kind, model, resumeID, pluginDir);
  return {*cachedBinary, arguments};
}

void AgentSessionRegistry::Core::spawn(Lock& lock, const SlotPtr& slot) {
  const AgentEngine spawnEngine = engine;
  std::optional<AgentTranscript> seed;
  if (spawnEngine == AgentEngine::structured)
    seed = slot->wire ? std::optional<AgentTranscript>(slot->wire->transcript()) : slot->resumeSeed;
  std::optional<std::string> resumeID = seed ? seed->meta.sessionID : std::nullopt;

  auto [executable, arguments] =
      launchCommand(lock, slot->model, spawnEngine, kind == AgentKind::claude ? resumeID : std::nullopt);

  lock.unlock();
  std::optional<std::string> loginShellPATH;
  std::map<std::string, std::string> loginShellEnvironment;
  if (locator) {
    loginShellPATH = locator->loginShellPATH();
    loginShellEnvironment = locator->loginShellEnvironment();
  }
  lock.lock();

  if (slotFor(slot->appID) != slot)
    throw AgentSessionError::spawnFailed(TW_L("the session was closed while it was starting", ""));

  std::unique_ptr<AgentWireProtocol> wire;
  if (spawnEngine == AgentEngine::structured) {
    if (protocolFactory) wire = protocolFactory(kind, ProtocolSeed{slot->cwd, slot->model, resumeID, seed});
    if (!wire) throw AgentSessionError::spawnFailed("no structured protocol for " + displayName(kind));
  }

  SpawnSetup setup;
  int outputFD = -1;  // read by the reader
  int inputFD = -1;   // written by the writers
  int writeFD = -1;
  std::vector<int> childEnds;
  std::optional<std::filesystem::path> stderrLog;

  if (spawnEngine == AgentEngine::terminal) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) throw AgentSessionError::spawnFailed("posix_openpt failed: " + systemErrorText(errno));
    char name[256] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
      int error = errno;
      ::close(master);
      throw AgentSessionError::spawnFailed("posix_openpt failed: " + systemErrorText(error));
    }
    // The parent's own descriptor of the secondary side stays open until the child exits, so the
    // child's last output is not lost when it ends.
    int secondary = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (secondary < 0) {
      int error = errno;
      ::close(master);
      throw AgentSessionError::spawnFailed("pty slave open failed: " + systemErrorText(error));
    }
    addNonBlocking(master);
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(std::clamp<std::int64_t>(slot->rows, 0, 65535));
    size.ws_col = static_cast<unsigned short>(std::clamp<std::int64_t>(slot->cols, 0, 65535));
    ::ioctl(secondary, TIOCSWINSZ, &size);
    // Opened in the child after setsid, without O_NOCTTY: the terminal becomes the child's
    // controlling terminal, so it gets SIGWINCH and job-control signals.
    posix_spawn_file_actions_addopen(&setup.actions, 0, name, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
    outputFD = master;
    inputFD = master;
    childEnds.push_back(secondary);
  } else {
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) throw AgentSessionError::spawnFailed("pipe failed: " + systemErrorText(errno));
    if (::pipe2(output, O_CLOEXEC) != 0) {
      int error = errno;
      ::close(input[0]);
      ::close(input[1]);
      throw AgentSessionError::spawnFailed("pipe failed: " + systemErrorText(error));
    }
    addNonBlocking(input[1]);
    addNonBlocking(output[0]);
    posix_spawn_file_actions_adddup2(&setup.actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&setup.actions, output[1], 1);
    std::string errorPath = "/dev/null";
    if (diagnosticsDir) {
      std::error_code ignored;
      std::filesystem::create_directories(*diagnosticsDir, ignored);
      stderrLog = *diagnosticsDir / (toString(kind) + "-" + safeAppID(slot->appID) + ".stderr.log");
      errorPath = stderrLog->string();
    }
    posix_spawn_file_actions_addopen(&setup.actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    outputFD = output[0];
    inputFD = input[1];
    writeFD = input[1];
    childEnds = {input[0], output[1]};
  }

  posix_spawn_file_actions_addchdir_np(&setup.actions, slot->cwd.c_str());
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  std::vector<std::string> argvTexts = {executable};
  argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
  auto environment =
      AgentLaunch::childEnvironment(kind, slot->appID, spawnEngine, AgentLaunch::processEnvironment(),
                                    childEnvironmentExtras);
  std::optional<std::string> inheritedPATH;
  if (auto path = environment.find("PATH"); path != environment.end()) inheritedPATH = path->second;
  environment["PATH"] = AgentLaunch::sessionSearchPath(loginShellPATH, executable, inheritedPATH, homeFolder());
  for (const auto& [name, value] : loginShellEnvironment) environment.try_emplace(name, value);
  std::vector<std::string> environmentTexts;
  for (const auto& [name, value] : environment) environmentTexts.push_back(name + "=" + value);
  auto argv = nullTerminated(argvTexts);
  auto envp = nullTerminated(environmentTexts);

  pid_t pid = -1;
  int result = ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
  int keptSecondary = -1;
  if (spawnEngine == AgentEngine::terminal && result == 0)
    keptSecondary = childEnds.front();
  else
    for (int fd : childEnds) ::close(fd);
  if (result != 0) {
    closeIfOpen(outputFD);
    if (writeFD != -1 && writeFD != outputFD) ::close(writeFD);
    if (result == EACCES || result == ENOENT) cachedBinary.reset();
    throw AgentSessionError::spawnFailed("posix_spawn failed: " + systemErrorText(result));
  }

  LiveChildren::shared().record(pid, LiveChildren::Reach::group);  // it leads its own session

  releaseIO(*slot);
  closeIfOpen(slot->secondaryFD);
  slot->secondaryFD = keptSecondary;
  slot->masterFD = outputFD;
  slot->writeFD = writeFD;
  slot->liveFD->replace(inputFD);
  slot->engine = spawnEngine;
  slot->stderrLog = stderrLog;
  slot->terminating = false;
  slot->endReported = false;
  slot->framer.reset();
  slot->pid = pid;
  slot->processExit = std::make_shared<ProcessExitBox>();
  slot->startedAt = now();
  slot->lastActive = slot->startedAt;
  slot->exitCode.reset();
  if (spawnEngine == AgentEngine::terminal) {
    slot->wire.reset();
  } else {
    auto startup = wire->startupMessages(now());
    wire->takeChanges();
    slot->wire = std::move(wire);
    slot->resumeSeed.reset();
    writeLines(*slot, startup);
    sendConversation(*slot, {ConversationFrame::snapshot(slot->wire->transcript())});
  }
  startReader(slot);
  watchExit(slot);
  broadcast(*slot, TerminalFrame::withStatus(statusOf(*slot)));
  log->info("{} spawned app={} pid={}", toString(kind), slot->appID, pid);
}

}  // namespace tw
