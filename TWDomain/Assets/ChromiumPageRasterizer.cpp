#include "TWDomain/Assets/ChromiumPageRasterizer.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

#include "TWCore/Base64.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWDomain/Assets/StoreAssetRenderError.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kStartupLimit = std::chrono::seconds(30);
constexpr auto kCommandLimit = std::chrono::seconds(60);

const char* const kReadyScript =
    "(async () => { await document.fonts.ready; "
    "await Promise.all([...document.images].map(i => i.decode().catch(() => 0))); return 0; })()";
const char* const kLoadedFontsScript =
    "[...document.fonts].filter(f => f.status === 'loaded').map(f => f.family.replace(/[\"']/g, ''))";

bool isLocalIPv4(std::uint32_t address) {
  const std::uint8_t a = address >> 24, b = (address >> 16) & 0xFF;
  return a == 0 || a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) ||
         (a == 192 && b == 168) || (a == 100 && b >= 64 && b <= 127) || a >= 224;
}

bool isLocalIPv6(const in6_addr& address) {
  const std::uint8_t* b = address.s6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address) || IN6_IS_ADDR_LINKLOCAL(&address)) return true;
  if ((b[0] & 0xFE) == 0xFC) return true;  // unique local
  if (IN6_IS_ADDR_V4MAPPED(&address)) return isLocalIPv4(ntohl(*reinterpret_cast<const std::uint32_t*>(b + 12)));
  return false;
}

// The host of an https URL, without brackets, port or credentials.
std::optional<std::string> httpsHost(const std::string& url) {
  if (url.rfind("https://", 0) != 0) return std::nullopt;
  std::string rest = url.substr(8);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (rest.starts_with("[")) {
    const auto close = rest.find(']');
    if (close == std::string::npos) return std::nullopt;
    return rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

// Every address the name stands for is public.
bool resolvesToPublicAddresses(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  bool allPublic = true;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      allPublic = allPublic && !isLocalIPv4(ntohl(reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr));
    } else if (entry->ai_family == AF_INET6) {
      allPublic = allPublic && !isLocalIPv6(reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr);
    }
  }
  ::freeaddrinfo(found);
  return allPublic;
}

std::string pageTimeoutText(std::chrono::milliseconds timeout) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  return "page did not load within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

// One running browser: its process group, its profile folder and one DevTools session on a page,
// spoken over the browser's own pipe (commands in on its descriptor 3, replies out on 4, each
// message a JSON text ended by a NUL byte), so no other account can reach it.
struct ChromiumPageRasterizer::Browser {
  pid_t pid = -1;  // the group leader, reaped only by stop() so its group id stays ours
  fs::path profile;
  UniqueFd commands;
  UniqueFd replies;
  std::string received;  // bytes after the last complete message
  std::string closedMessage = "chromium stopped while starting";
  std::int64_t nextId = 1;
  std::string sessionId;
  std::string frameId;
  std::int64_t worldId = 0;

  ~Browser() { stop(); }

  void stop() {
    commands.reset();
    replies.reset();
    if (pid > 0) {
      ::kill(-pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      pid = -1;
    }
    if (!profile.empty()) {
      std::error_code ignored;
      fs::remove_all(profile, ignored);
      profile.clear();
    }
  }

  static std::pair<UniqueFd, UniqueFd> socketPair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      throw StoreAssetRenderError::rasterize("socketpair() failed: " + systemErrorText(errno));
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
  }

  void start(const fs::path& executable, std::stop_token stop) {
    profile = fs::temp_directory_path() / ("tw-chromium-" + newUUIDLowercase());
    fs::create_directories(profile);
    fs::permissions(profile, fs::perms::owner_all);  // the pages it caches are this user's alone
    auto [commandsOurs, commandsTheirs] = socketPair();
    auto [repliesOurs, repliesTheirs] = socketPair();
    ChildSpawnRequest request;
    request.argv = {executable.string(),
                    "--headless=new",
                    "--disable-gpu",
                    "--no-first-run",
                    "--no-default-browser-check",
                    "--disable-extensions",
                    "--disable-background-networking",
                    "--disable-sync",
                    // No crash handler: it runs in a session of its own and would outlive the group.
                    "--disable-crash-reporter",
                    "--disable-breakpad",
                    "--disable-crashpad-for-testing",
                    "--force-color-profile=srgb",
                    "--hide-scrollbars",
                    "--mute-audio",
                    "--remote-debugging-pipe",
                    "--user-data-dir=" + profile.string()};
    // Chromium refuses to run as root with its sandbox; everyone else keeps it.
    if (::geteuid() == 0) request.argv.push_back("--no-sandbox");
    request.argv.push_back("about:blank");
    request.discardOutput = true;
    request.ownProcessGroup = true;
    request.passedDescriptors = {commandsTheirs.get(), repliesTheirs.get()};
    SpawnedChild child = spawnChild(request);
    pid = child.pid;
    commands = std::move(commandsOurs);
    replies = std::move(repliesOurs);

    const auto startDeadline = Clock::now() + kStartupLimit;
    const Json target =
        command("Target.createTarget", {{"url", "about:blank"}}, false, stop, startDeadline, "chromium did not start");
    closedMessage = "the web content process stopped";
    const Json attached =
        command("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false, stop);
    sessionId = attached["sessionId"].get<std::string>();
    command("Page.enable", Json::object(), true, stop);
    command("Emulation.setScriptExecutionDisabled", {{"value", true}}, true, stop);
    command("Fetch.enable", {{"patterns", Json::array({{{"urlPattern", "*"}}})}}, true, stop);
    const Json tree = command("Page.getFrameTree", Json::object(), true, stop);
    frameId = tree["frameTree"]["frame"]["id"].get<std::string>();
    const Json world = command("Page.createIsolatedWorld",
                               {{"frameId", frameId}, {"worldName", "tidewell"}, {"grantUniveralAccess", false}},
                               true, stop);
    worldId = world["executionContextId"].get<std::int64_t>();
  }

  // Sends one command and waits for its answer, serving the browser's events meanwhile.
  Json command(const std::string& method, const Json& params, bool inSession, std::stop_token stop,
               std::optional<Clock::time_point> deadline = std::nullopt,
               const std::string& timeoutMessage = "chromium did not answer") {
    const std::int64_t id = nextId++;
    Json message{{"id", id}, {"method", method}, {"params", params}};
    if (inSession) message["sessionId"] = sessionId;
    const auto limit = deadline.value_or(Clock::now() + kCommandLimit);
    send(message, limit, stop, timeoutMessage);
    while (true) {
      const Json reply = receive(limit, stop, timeoutMessage);
      if (reply.contains("id") && reply["id"] == id) {
        if (reply.contains("error"))
          throw StoreAssetRenderError::rasterize(reply["error"].value("message", std::string("DevTools error")));
        return reply.value("result", Json::object());
      }
      serveEvent(reply, stop);
    }
  }

  // Waits up to a tenth of a second for the pipe to be ready, giving up on a stop or the deadline.
  void awaitPipe(int fd, short events, Clock::time_point deadline, std::stop_token stop,
                 const std::string& timeoutMessage) {
    if (stop.stop_requested()) stop_and_throw(StoreAssetRenderError::cancelled());
    if (Clock::now() > deadline) stop_and_throw(StoreAssetRenderError::rasterize(timeoutMessage));
    pollfd entry{fd, events, 0};
    if (::poll(&entry, 1, 100) < 0 && errno != EINTR)
      stop_and_throw(StoreAssetRenderError::rasterize(closedMessage));
  }

  void send(const Json& message, Clock::time_point deadline, std::stop_token stop, const std::string& timeoutMessage) {
    std::string bytes = message.dump();
    bytes.push_back('\0');
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t count =
          ::send(commands.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count > 0) {
        sent += static_cast<std::size_t>(count);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        awaitPipe(commands.get(), POLLOUT, deadline, stop, timeoutMessage);
      } else {
        stop_and_throw(StoreAssetRenderError::rasterize(closedMessage));
      }
    }
  }

  Json receive(Clock::time_point deadline, std::stop_token stop, const std::string& timeoutMessage) {
    while (true) {
      if (const auto end = received.find('\0'); end != std::string::npos) {
        Json message = Json::parse(received.substr(0, end), nullptr, false);
        received.erase(0, end + 1);
        return message;
      }
      char buffer[64 * 1024];
      const ssize_t count = ::recv(replies.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (count > 0) {
        received.append(buffer, static_cast<std::size_t>(count));
      } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        awaitPipe(replies.get(), POLLIN, deadline, stop, timeoutMessage);
      } else {
        stop_and_throw(StoreAssetRenderError::rasterize(closedMessage));
      }
    }
  }

  [[noreturn]] void stop_and_throw(const StoreAssetRenderError& error) {
    stop();
    throw error;
  }

  void serveEvent(const Json& event, std::stop_token stop) {
    const std::string method = event.value("method", std::string());
    if (method == "Fetch.requestPaused") {
      const Json& params = event["params"];
      const std::string url = params["request"].value("url", std::string());
      const std::string requestId = params.value("requestId", std::string());
      Json message{{"id", nextId++}, {"sessionId", sessionId}};
      if (ChromiumPageRasterizer::allowsResource(url)) {
        message["method"] = "Fetch.continueRequest";
        message["params"] = {{"requestId", requestId}};
      } else {
        message["method"] = "Fetch.failRequest";
        message["params"] = {{"requestId", requestId}, {"errorReason", "BlockedByClient"}};
      }
      send(message, Clock::now() + kCommandLimit, stop, "chromium did not answer");
    } else if (method == "Inspector.targetCrashed" || method == "Target.targetCrashed" ||
               method == "Target.detachedFromTarget") {
      stop_and_throw(StoreAssetRenderError::rasterize("the web content process stopped"));
    }
  }
};

ChromiumPageRasterizer::ChromiumPageRasterizer(std::chrono::milliseconds pageTimeout, std::chrono::milliseconds settle,
                                               std::optional<fs::path> executable)
    : pageTimeout_(pageTimeout), settle_(settle), executable_(std::move(executable)) {}

ChromiumPageRasterizer::~ChromiumPageRasterizer() { tearDown(); }

void ChromiumPageRasterizer::tearDown() { browser_.reset(); }

std::optional<fs::path> ChromiumPageRasterizer::findExecutable() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
      const fs::path candidate = fs::path(folder) / name;
      if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return std::nullopt;
}

bool ChromiumPageRasterizer::allowsResource(const std::string& url) {
  if (url.rfind("data:", 0) == 0) return true;
  const auto host = httpsHost(url);
  if (!host || host->empty()) return false;
  std::string lower = *host;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "localhost" || lower.ends_with(".localhost") || lower.ends_with(".local")) return false;
  in_addr v4{};
  if (::inet_pton(AF_INET, lower.c_str(), &v4) == 1) return !isLocalIPv4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (::inet_pton(AF_INET6, lower.c_str(), &v6) == 1) return !isLocalIPv6(v6);
  return resolvesToPublicAddresses(lower);
}

RasterizedPage ChromiumPageRasterizer::rasterize(const std::string& html, std::int64_t width, std::int64_t height,
                                                 const std::vector<std::string>& fonts, std::stop_token stop) {
  if (width <= 0 || height <= 0)
    throw StoreAssetRenderError::rasterize("bad page size " + std::to_string(width) + "x" + std::to_string(height));
  if (stop.stop_requested()) throw StoreAssetRenderError::cancelled();
  if (!browser_) {
    const auto executable = executable_ ? executable_ : findExecutable();
    if (!executable) throw StoreAssetRenderError::rasterize("chromium is not installed");
    auto browser = std::make_unique<Browser>();
    browser->start(*executable, stop);
    browser_ = std::move(browser);
  }
  Browser& browser = *browser_;
  try {
    browser.command("Emulation.setDeviceMetricsOverride",
                    {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}, true, stop);
    const auto loadDeadline = Clock::now() + pageTimeout_;
    const std::string timeoutMessage = pageTimeoutText(pageTimeout_);
    browser.command("Page.setDocumentContent", {{"frameId", browser.frameId}, {"html", html}}, true, stop, loadDeadline,
                    timeoutMessage);
    try {
      browser.command("Runtime.evaluate",
                      {{"expression", kReadyScript}, {"contextId", browser.worldId}, {"awaitPromise", true}}, true, stop,
                      loadDeadline, timeoutMessage);
    } catch (const StoreAssetRenderError& error) {
      if (error.kind() == StoreAssetRenderError::Kind::cancelled || !browser_ || browser.pid < 0) throw;
    }
    // The settle pause, cut short by a cancellation.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, settle_, [] { return false; });
    if (stop.stop_requested()) throw StoreAssetRenderError::cancelled();

    RasterizedPage page;
    std::vector<std::string> toCheck;
    for (const std::string& family : fonts)
      if (html.find(family) != std::string::npos) toCheck.push_back(family);
    if (!toCheck.empty()) {
      std::set<std::string> loaded;
      try {
        const Json result = browser.command(
            "Runtime.evaluate", {{"expression", kLoadedFontsScript}, {"contextId", browser.worldId}, {"returnByValue", true}},
            true, stop);
        for (const Json& family : result["result"].value("value", Json::array()))
          if (family.is_string()) loaded.insert(family.get<std::string>());
      } catch (const StoreAssetRenderError& error) {
        if (error.kind() == StoreAssetRenderError::Kind::cancelled) throw;
      }
      std::set<std::string> missing;
      for (const std::string& family : toCheck)
        if (!loaded.contains(family)) missing.insert(family);
      page.missingFonts.assign(missing.begin(), missing.end());
    }

    const Json shot = browser.command(
        "Page.captureScreenshot",
        {{"format", "png"},
         {"clip", {{"x", 0}, {"y", 0}, {"width", width}, {"height", height}, {"scale", 1}}},
         {"captureBeyondViewport", false}},
        true, stop);
    const auto png = base64Decoded(shot.value("data", std::string()));
    if (!png) throw StoreAssetRenderError::rasterize("snapshot produced no bitmap");
    PixelImage image = PixelImage::decode(*png);
    if (image.width != width || image.height != height)
      throw StoreAssetRenderError::rasterize("snapshot came back " + std::to_string(image.width) + "x" +
                                             std::to_string(image.height) + ", expected " + std::to_string(width) +
                                             "x" + std::to_string(height));
    page.png = image.flattenedOnWhite().pngData();
    return page;
  } catch (...) {
    if (browser_ && browser_->pid < 0) browser_.reset();
    throw;
  }
}

}  // namespace tw
