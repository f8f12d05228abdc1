#include "TWExecution/FSWatcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "TWCore/EventBus.hpp"
#include "TWCore/TWLog.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/FSClassifier.hpp"

namespace tw {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW;

struct PendingKey {
  FileEventKind kind;
  std::optional<std::string> appID;  // none: every app, or no app could be determined
  bool operator<(const PendingKey& other) const {
    if (kind != other.kind) return kind < other.kind;
    return appID < other.appID;
  }
};

struct PendingEvent {
  std::string path;
  FileChange change;
  std::uint64_t token;
};

std::string resolvedPath(const std::string& root) {
  char resolved[PATH_MAX];
  return ::realpath(root.c_str(), resolved) ? std::string(resolved) : root;
}

std::vector<std::string_view> componentsBelow(std::string_view root, std::string_view folder) {
  std::vector<std::string_view> pieces;
  std::string_view rest = folder.substr(root.size());
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) pieces.push_back(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return pieces;
}

bool liesBelow(std::string_view root, std::string_view folder) {
  if (folder.substr(0, root.size()) != root) return false;
  return folder.size() == root.size() || root == "/" || folder[root.size()] == '/';
}

// Folders whose files no classified change can come from, at any depth.
bool neverWatched(std::string_view name) {
  return name.front() == '.' || name == "build" || name == "Pods" || name == "node_modules";
}

}  // namespace

struct FSWatcher::State {
  State(EventBus& bus, Options options) : bus(bus), options(std::move(options)), log(TWLog::logger("fs-watcher")) {
    if (!this->options.addWatch) this->options.addWatch = FolderChangeMonitor::systemAddWatch();
  }

  // The running inotify stream; its thread is the only one that touches `watches`.
  struct Stream {
    explicit Stream(FSClassifier classifier) : classifier(std::move(classifier)) {}
    const FSClassifier classifier;  // the thread's own copy
    UniqueFd inotify;
    UniqueFd wake;
    std::atomic<bool> stopping{false};
    std::vector<std::string> roots;
    std::map<int, std::string> watches;
    std::vector<RawFSEvent> initialNotices;  // folders the start could not watch
    bool watchLimitReached = false;          // from then on: periodic refreshes of every app
    std::thread thread;

    void poke() const {
      std::uint64_t one = 1;
      [[maybe_unused]] ssize_t ignored = ::write(wake.get(), &one, sizeof one);
    }
  };

  EventBus& bus;
  Options options;
  TWLog::Logger log;

  std::mutex mutex;  // the watcher's serial executor: every field below
  std::unique_ptr<Stream> stream;
  std::optional<FSClassifier> classifier;
  std::map<PendingKey, PendingEvent> pending;
  std::multimap<Clock::time_point, std::pair<PendingKey, std::uint64_t>> timers;
  std::uint64_t nextToken = 1;

  // --- under `mutex` ---

  void recordLocked(const PendingKey& key, const std::string& path, FileChange change) {
    auto found = pending.find(key);
    if (found != pending.end()) {
      // The quiet time runs from the first change of a burst: token and timer stay.
      found->second.path = path;
      found->second.change = change;
      return;
    }
    std::uint64_t token = nextToken++;
    pending.emplace(key, PendingEvent{path, change, token});
    timers.emplace(Clock::now() + debounce, std::make_pair(key, token));
    if (stream) stream->poke();
  }

  void rescanLocked(const std::string& path, std::uint32_t flags) {
    std::optional<std::string> appID;
    std::string notedPath = path;
    if (!(flags & (flagUserDropped | flagKernelDropped))) {
      auto scope = classifier->rescanScope(path);
      if (scope.kind == FSClassifier::RescanScope::Kind::nothing) return;
      if (scope.kind == FSClassifier::RescanScope::Kind::app) {
        appID = scope.appID;
        if (notedPath.empty() || notedPath.back() != '/') notedPath += '/';
      }
    }
    log->info("fs-watcher: events coalesced under {} — refreshing {}", notedPath, appID ? *appID : "every app");
    for (FileEventKind kind : allFileEventKinds) recordLocked(PendingKey{kind, appID}, notedPath, FileChange::modified);
  }

  void handleLocked(const std::vector<RawFSEvent>& batch) {
    if (!classifier || !stream) return;  // stopped meanwhile
    for (const auto& event : batch) {
      if (event.flags & (flagMustScanSubDirs | flagUserDropped | flagKernelDropped)) {
        rescanLocked(event.path, event.flags);
        continue;
      }
      if (classifier->isExcluded(event.path)) continue;
      auto kind = classifier->kind(event.path);
      if (!kind) continue;
      recordLocked(PendingKey{*kind, classifier->appID(event.path)}, event.path, changeKind(event.flags, event.path));
    }
  }

  // --- without the lock ---

  void flush(const PendingKey& key, std::uint64_t token) {
    TWEvent::File event;
    {
      std::lock_guard lock(mutex);
      auto found = pending.find(key);
      if (found == pending.end() || found->second.token != token) return;
      event = TWEvent::File{key.kind, key.appID, found->second.path, found->second.change};
      pending.erase(found);
    }
    bus.publish(event);
  }

  void fireDueTimers() {
    std::vector<std::pair<PendingKey, std::uint64_t>> due;
    {
      std::lock_guard lock(mutex);
      auto now = Clock::now();
      while (!timers.empty() && timers.begin()->first <= now) {
        due.push_back(timers.begin()->second);
        timers.erase(timers.begin());
      }
    }
    for (const auto& [key, token] : due) flush(key, token);
  }

  std::optional<Clock::time_point> nextTimer() {
    std::lock_guard lock(mutex);
    if (timers.empty()) return std::nullopt;
    return timers.begin()->first;
  }

  // Watches `folder` and every folder below it that is not excluded. New folders report what they
  // already hold, since files may have arrived before their watch.
  static bool isExcludedFolder(const Stream& s, const std::string& path) { return s.classifier.isExcluded(path + "/"); }

  bool wantsWatch(const Stream& s, const std::string& folder) const {
    return !isExcludedFolder(s, folder) && needsWatch(s.roots, folder);
  }

  void watchLimitHit(Stream& s) {
    if (s.watchLimitReached) return;
    s.watchLimitReached = true;
    log->warn("fs-watcher: inotify watch limit reached after {} watches; refreshing every app every {:g} s instead",
              s.watches.size(), std::chrono::duration<double>(options.fallbackRescanInterval).count());
  }

  void watchTree(Stream& s, const std::string& folder, bool reportContents, std::vector<RawFSEvent>& out) {
    std::vector<std::string> queue{folder};
    while (!queue.empty()) {
      std::string dir = std::move(queue.back());
      queue.pop_back();
      int wd = s.watchLimitReached ? -1 : options.addWatch(s.inotify.get(), dir, kWatchMask);
      if (wd < 0) {
        if (s.watchLimitReached || errno == ENOSPC) {
          watchLimitHit(s);  // the periodic refresh covers this folder and every later one
        } else if (errno != ENOENT && errno != ENOTDIR) {
          log->warn("fs-watcher: cannot watch {}: {}", dir, systemErrorText(errno));
          out.push_back({dir, flagMustScanSubDirs});
        }
        continue;
      }
      s.watches[wd] = dir;  // an inode seen again (a moved folder) keeps its descriptor, with the new path
      std::error_code error;
      for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::string path = it->path().string();
        if (reportContents) out.push_back({path, flagItemCreated});
        std::error_code statusError;
        if (it->symlink_status(statusError).type() == std::filesystem::file_type::directory && wantsWatch(s, path))
          queue.push_back(path);
      }
    }
  }

  void readEvents(Stream& s, std::vector<RawFSEvent>& out) {
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      ssize_t n = ::read(s.inotify.get(), buffer, sizeof buffer);
      if (n <= 0) return;  // EAGAIN: drained
      for (char* at = buffer; at < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) {
          out.push_back({s.roots.front(), flagKernelDropped});
          continue;
        }
        if (event->mask & IN_IGNORED) {
          s.watches.erase(event->wd);
          continue;
        }
        auto folder = s.watches.find(event->wd);
        if (folder == s.watches.end()) continue;
        std::string path = folder->second;
        if (event->len > 0 && event->name[0]) {
          path.push_back('/');
          path.append(event->name);
        }
        std::uint32_t flags = 0;
        if (event->mask & IN_CREATE) flags |= flagItemCreated;
        if (event->mask & IN_DELETE) flags |= flagItemRemoved;
        if (event->mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= flagItemRenamed;
        out.push_back({path, flags});
        if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && wantsWatch(s, path))
          watchTree(s, path, true, out);
      }
    }
  }

  void deliver(std::vector<RawFSEvent>& batch) {
    if (batch.empty()) return;
    {
      std::lock_guard lock(mutex);
      handleLocked(batch);
    }
    batch.clear();
  }

  void run(Stream& s) {
    ::pthread_setname_np(::pthread_self(), "tw-fs-watcher");
    std::vector<RawFSEvent> batch = std::move(s.initialNotices);
    deliver(batch);

    std::optional<Clock::time_point> lastDelivery;
    std::optional<Clock::time_point> batchDue;
    std::optional<Clock::time_point> fallbackDue;
    while (!s.stopping) {
      if (s.watchLimitReached && !fallbackDue) fallbackDue = Clock::now() + options.fallbackRescanInterval;
      auto wakeAt = nextTimer();
      if (batchDue && (!wakeAt || *batchDue < *wakeAt)) wakeAt = batchDue;
      if (fallbackDue && (!wakeAt || *fallbackDue < *wakeAt)) wakeAt = fallbackDue;
      int timeout = -1;
      if (wakeAt) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
      }
      pollfd fds[2] = {{s.inotify.get(), POLLIN, 0}, {s.wake.get(), POLLIN, 0}};
      int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t ignored = ::read(s.wake.get(), &count, sizeof count);
      }
      if (s.stopping) break;
      if (fds[0].revents & POLLIN) {
        readEvents(s, batch);
        auto now = Clock::now();
        // The first change of a quiet period goes at once; later ones are gathered for the latency.
        if (!batchDue && (!lastDelivery || now - *lastDelivery >= latency)) {
          deliver(batch);
          lastDelivery = now;
        } else if (!batchDue && !batch.empty()) {
          batchDue = *lastDelivery + latency;
        }
      }
      if (batchDue && Clock::now() >= *batchDue) {
        deliver(batch);
        lastDelivery = Clock::now();
        batchDue.reset();
      }
      if (fallbackDue && Clock::now() >= *fallbackDue) {
        // Some folders have no watch: what changed there is only found by refreshing every app.
        batch.push_back({s.roots.front(), flagUserDropped});
        deliver(batch);
        fallbackDue = Clock::now() + options.fallbackRescanInterval;
      }
      fireDueTimers();
    }
  }
};

FSWatcher::FSWatcher(EventBus& bus) : FSWatcher(bus, Options{}) {}

FSWatcher::FSWatcher(EventBus& bus, Options options) : state_(std::make_shared<State>(bus, std::move(options))) {}

bool FSWatcher::needsWatch(const std::vector<std::string>& roots, const std::string& folder) {
  // The longest root holding the folder decides: a root nested in another is a root of its own.
  const std::string* root = nullptr;
  for (const auto& candidate : roots)
    if (liesBelow(candidate, folder) && (!root || candidate.size() > root->size())) root = &candidate;
  if (!root) return false;
  const auto pieces = componentsBelow(*root, folder);
  if (std::any_of(pieces.begin(), pieces.end(), neverWatched)) return false;
  if (pieces.size() <= 1) return true;  // the root, or an app folder
  const std::string_view part = pieces[1];
  if (part == "fastlane" || part == "store-assets") return true;
  if (part != "android" && part != "ios") return false;
  return pieces.size() == 2 || pieces[2] == "fastlane";
}

FSWatcher::~FSWatcher() { stop(); }

bool FSWatcher::isRunning() const {
  std::lock_guard lock(state_->mutex);
  return state_->stream != nullptr;
}

void FSWatcher::start(const std::vector<std::string>& roots, const std::vector<std::string>& excludedNames) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (s.stream) return;
  if (roots.empty()) {
    s.log->error("fs-watcher: no portfolio roots configured; idling");
    return;
  }
  s.classifier.emplace(roots, excludedNames);

  auto stream = std::make_unique<State::Stream>(*s.classifier);
  for (const auto& root : roots) stream->roots.push_back(resolvedPath(root));
  stream->inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  stream->wake.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!stream->inotify.valid() || !stream->wake.valid()) {
    s.log->error("fs-watcher: inotify_init1 failed; watcher idle ({})", systemErrorText(errno));
    s.classifier.reset();
    return;
  }
  // Every folder is watched before start returns, so no change after it is missed.
  for (const auto& root : stream->roots) s.watchTree(*stream, root, false, stream->initialNotices);
  State::Stream* raw = stream.get();
  try {
    stream->thread = std::thread([state = state_.get(), raw] { state->run(*raw); });
  } catch (const std::system_error& error) {
    s.log->error("fs-watcher: watcher thread failed to start; watcher idle ({})", error.what());
    s.classifier.reset();
    return;
  }
  s.stream = std::move(stream);
  s.log->info("fs-watcher: watching {} root(s)", s.stream->roots.size());
}

void FSWatcher::stop() {
  std::unique_ptr<State::Stream> stream;
  {
    std::lock_guard lock(state_->mutex);
    stream = std::move(state_->stream);
    state_->classifier.reset();
    state_->pending.clear();
    state_->timers.clear();
  }
  if (!stream) return;
  stream->stopping = true;
  stream->poke();
  if (stream->thread.joinable()) stream->thread.join();
}

void FSWatcher::restart(const std::vector<std::string>& roots, const std::vector<std::string>& excludedNames) {
  stop();
  start(roots, excludedNames);
}

void FSWatcher::handle(const std::vector<RawFSEvent>& batch) {
  std::lock_guard lock(state_->mutex);
  state_->handleLocked(batch);
}

void FSWatcher::handleRescan(const std::string& path, std::uint32_t flags) {
  std::lock_guard lock(state_->mutex);
  if (!state_->classifier) return;
  state_->rescanLocked(path, flags);
}

void FSWatcher::flush(FileEventKind kind, const std::optional<std::string>& appID, std::uint64_t token) {
  state_->flush(PendingKey{kind, appID}, token);
}

FileChange FSWatcher::changeKind(std::uint32_t flags, const std::string& path) {
  if (!(flags & (flagItemCreated | flagItemRemoved | flagItemRenamed))) return FileChange::modified;
  struct stat status;
  bool exists = ::stat(path.c_str(), &status) == 0;
  if (flags & flagItemCreated) return exists ? FileChange::added : FileChange::deleted;
  return exists ? FileChange::modified : FileChange::deleted;
}

}  // namespace tw
