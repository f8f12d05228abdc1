#include "TWDomain/Assets/ChromiumPageRasterizer.hpp"

#include <cctype>
#include <arpa/inet.h>
#include <netdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "TWCore/Base64.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/PixelImage.hpp"
#include "TWDomain/Assets/StoreAssetRenderError.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace fs = std::filesystem;
namespace beast = boost::beast;
namespace asio = boost::asio;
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

// One running browser: its process group, its profile folder and one DevTools session on a page.
struct ChromiumPageRasterizer::Browser {
  pid_t pid = -1;
  fs::path profile;
  asio::io_context io;
  std::unique_ptr<beast::websocket::stream<beast::tcp_stream>> socket;
  std::int64_t nextId = 1;
  std::string sessionId;
  std::string frameId;
  std::int64_t worldId = 0;

  ~Browser() { stop(); }

  void stop() {
    if (socket) {
      beast::error_code ignored;
      beast::get_lowest_layer(*socket).socket().close(ignored);
      socket.reset();
    }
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

  void start(const fs::path& executable, std::stop_token stop) {
    profile = fs::temp_directory_path() / ("tw-chromium-" + newUUIDLowercase());
    fs::create_directories(profile);
    ChildSpawnRequest request;
    request.argv = {executable.string(),
                    "--headless=new",
                    "--no-sandbox",
                    "--disable-gpu",
                    "--no-first-run",
                    "--no-default-browser-check",
                    "--disable-extensions",
                    "--disable-background-networking",
                    "--disable-sync",
                    "--force-color-profile=srgb",
                    "--hide-scrollbars",
                    "--mute-audio",
                    "--remote-debugging-address=127.0.0.1",
                    "--remote-debugging-port=0",
                    "--user-data-dir=" + profile.string(),
                    "about:blank"};
    request.discardOutput = true;
    request.ownProcessGroup = true;
    SpawnedChild child = spawnChild(request);
    pid = child.pid;

    // The browser names its port and endpoint in the profile once it listens.
    const fs::path portFile = profile / "DevToolsActivePort";
    const auto deadline = Clock::now() + kStartupLimit;
    std::string port;
    std::string path;
    while (true) {
      if (stop.stop_requested()) throw StoreAssetRenderError::cancelled();
      std::ifstream in(portFile);
      if (in && std::getline(in, port) && std::getline(in, path) && !port.empty()) break;
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        throw StoreAssetRenderError::rasterize("chromium stopped while starting");
      }
      if (Clock::now() > deadline) throw StoreAssetRenderError::rasterize("chromium did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    socket = std::make_unique<beast::websocket::stream<beast::tcp_stream>>(io);
    beast::get_lowest_layer(*socket).connect(
        asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port))));
    socket->read_message_max(256 * 1024 * 1024);
    socket->handshake("127.0.0.1:" + port, path);

    const Json target = command("Target.createTarget", {{"url", "about:blank"}}, false, stop);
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
    socket->text(true);
    socket->write(asio::buffer(message.dump()));
    const auto limit = deadline.value_or(Clock::now() + kCommandLimit);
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

  Json receive(Clock::time_point deadline, std::stop_token stop, const std::string& timeoutMessage) {
    beast::flat_buffer buffer;
    bool done = false;
    beast::error_code failure;
    socket->async_read(buffer, [&](beast::error_code error, std::size_t) {
      failure = error;
      done = true;
    });
    io.restart();
    while (!done) {
      if (stop.stop_requested()) {
        stop_and_throw(StoreAssetRenderError::cancelled());
      }
      if (Clock::now() > deadline) stop_and_throw(StoreAssetRenderError::rasterize(timeoutMessage));
      io.run_for(std::chrono::milliseconds(100));
    }
    if (failure) stop_and_throw(StoreAssetRenderError::rasterize("the web content process stopped"));
    return Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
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
      socket->write(asio::buffer(message.dump()));
    } else if (method == "Inspector.targetCrashed" || method == "Target.targetCrashed" ||
               method == "Target.detachedFromTarget") {
      (void)stop;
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
