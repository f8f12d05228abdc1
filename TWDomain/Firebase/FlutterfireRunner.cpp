#include "TWDomain/Firebase/FlutterfireRunner.hpp"

#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <spdlog/spdlog.h>

#include "TWCore/Brand.hpp"
#include "TWCore/ChildLocale.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Firebase/FirebaseWirer.hpp"

namespace tw {

namespace {

TWLog::Logger flutterfireLog() { return TWLog::logger(Brand::appName, "flutterfire-runner"); }

void throwIfRunCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw FlutterfireRunner::Cancelled();
}

JobEvent metaLine(const std::string& text) { return JobEvent::log(JobEvent::Stream::meta, text); }
JobEvent stderrLine(const std::string& text) { return JobEvent::log(JobEvent::Stream::stdErr, text); }

std::string joinedBySpaces(const std::vector<std::string>& argv) {
  std::string joined;
  for (const std::string& part : argv) joined += (joined.empty() ? "" : " ") + part;
  return joined;
}

bool holdsPlatform(const std::vector<std::string>& platforms, const char* platform) {
  return std::find(platforms.begin(), platforms.end(), platform) != platforms.end();
}

bool blankLine(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// The newest stderr lines of one child; pushes come from the line handler one at a time.
class TailBox {
 public:
  void push(std::string line) {
    std::lock_guard lock(mutex_);
    buffer_.push_back(std::move(line));
    if (buffer_.size() > FlutterfireRunner::tailLines) buffer_.pop_front();
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return {buffer_.begin(), buffer_.end()};
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> buffer_;
};

// A wiring step's report; a throwing operation stands for an unchanged report with its fallback.
template <class Operation>
WireReport wiringReport(const Operation& operation, const char* fallback) {
  try {
    return operation();
  } catch (const std::exception&) {
    WireReport report;
    report.summary = fallback;
    return report;
  }
}

}  // namespace

FlutterfireRunner::Environment FlutterfireRunner::buildEnvironment(const Environment& base,
                                                                   const std::optional<std::string>& path) {
  static const char* kept[] = {"PATH",      "HOME",         "USER",         "TMPDIR", "SHELL",
                               "JAVA_HOME", "ANDROID_HOME", "ANDROID_SDK_ROOT", "GOOGLE_APPLICATION_CREDENTIALS"};
  Environment environment;
  for (const char* key : kept)
    if (auto found = base.find(key); found != base.end()) environment[key] = found->second;
  if (path) environment["PATH"] = *path;
  ChildLocale::apply(environment, base);
  return environment;
}

std::string FlutterfireRunner::failureText(const std::string& prefix, std::int32_t status,
                                           const std::vector<std::string>& tail) {
  std::string text = prefix + std::to_string(status) + ")";
  std::string last;
  for (std::size_t i = tail.size() > 3 ? tail.size() - 3 : 0; i < tail.size(); ++i)
    last += (last.empty() ? "" : " | ") + tail[i];
  if (!last.empty()) text += " — " + last;
  return text;
}

FlutterfireRunner::ChildOutcome FlutterfireRunner::runChild(const std::vector<std::string>& argv,
                                                            const std::filesystem::path& workingFolder,
                                                            const Environment& environment, const std::string& label,
                                                            const Emit& emit, const std::stop_token& stop) const {
  emit(metaLine("$ " + joinedBySpaces(argv) + "  (cwd=" + workingFolder.string() + ")"));
  ChildOutcome outcome;
  ExecChild child;
  try {
    child = deps_.exec(argv, workingFolder.string(), environment);
  } catch (const std::exception& failure) {
    emit(stderrLine("could not spawn " + label + ": " + failure.what()));
    outcome.status = 127;
    outcome.tail = {failure.what()};
    throwIfRunCancelled(stop);
    return outcome;
  }
  TailBox tail;
  {
    std::stop_callback terminateOnCancel(stop, [terminate = child.terminate] { std::thread(terminate).detach(); });
    outcome.status = child.stream([&](JobEvent::Stream stream, const std::string& text) {
      emit(JobEvent::log(stream, text));
      if (stream == JobEvent::Stream::stdErr && !blankLine(text)) tail.push(text);
    });
  }
  outcome.tail = tail.lines();
  throwIfRunCancelled(stop);
  return outcome;
}

std::optional<FlutterfireRunner::Tools> FlutterfireRunner::checkPrerequisites(const Request& request,
                                                                             const Emit& emit) const {
  Tools tools;
  const auto flutterfire = deps_.which("flutterfire");
  if (!flutterfire) {
    emit(stderrLine("flutterfire CLI not found — run `dart pub global activate flutterfire_cli` and ensure ~/.pub-cache/bin is on PATH"));
    emit(JobEvent::error(localized("flutterfire CLI not found")));
    return std::nullopt;
  }
  const auto firebase = deps_.which("firebase");
  if (!firebase) {
    emit(stderrLine("firebase CLI not found — install with `npm install -g firebase-tools` and run `firebase login`"));
    emit(JobEvent::error(localized("firebase CLI not found")));
    return std::nullopt;
  }
  const auto flutter = deps_.which("flutter");
  if (!flutter) {
    emit(stderrLine("flutter CLI not on PATH"));
    emit(JobEvent::error(localized("flutter CLI not found")));
    return std::nullopt;
  }
  std::error_code error;
  if (!std::filesystem::exists(request.projectRoot / "pubspec.yaml", error)) {
    emit(JobEvent::error(localized("not a Flutter project: ") + request.projectRoot.string()));
    return std::nullopt;
  }
  const CocoapodsEnv::FlutterfireCheckResult check = deps_.checkFlutterfire();
  if (check.status != "ok") {
    if (check.fixCommand) emit(stderrLine(*check.fixCommand));
    emit(JobEvent::error(localized("flutterfire CLI isn't usable (") + check.status + ") — " +
                         (check.detail ? *check.detail : localized("run the command above and retry."))));
    return std::nullopt;
  }
  if (holdsPlatform(request.platforms, "ios")) {
    const CocoapodsEnv::XcodeprojCheckResult gem = deps_.checkXcodeprojGem();
    if (gem.status != "ok") {
      if (gem.fixCommand) emit(stderrLine(*gem.fixCommand));
      emit(JobEvent::error(localized(
          "xcodeproj Ruby gem not available — flutterfire configure can't edit ios/Runner.xcodeproj. Run `gem install "
          "xcodeproj` and retry. (Or uncheck iOS to provision Android only.)")));
      return std::nullopt;
    }
  }
  tools = {*flutterfire, *firebase, *flutter};
  emit(metaLine("prereqs ok — flutterfire=" + tools.flutterfire + ", firebase=" + tools.firebase +
                ", flutter=" + tools.flutter));
  return tools;
}

std::optional<bool> FlutterfireRunner::probeProjectVisible(const std::string& firebasePath,
                                                           const std::string& projectId,
                                                           const Environment& environment,
                                                           const std::stop_token& stop) const {
  ExecChild child;
  try {
    child = deps_.exec({firebasePath, "projects:list", "--json"}, std::nullopt, environment);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  ExecChild::Communicated result;
  {
    std::stop_callback terminateOnCancel(stop, [terminate = child.terminate] { std::thread(terminate).detach(); });
    result = child.communicate();
  }
  if (result.exitCode != 0 || stop.stop_requested()) return std::nullopt;
  try {
    const JSONValue json = JSONValue::parse(result.output);
    const JSONValue* list = json.objectValue() ? json["result"] : nullptr;
    if (!list || !list->arrayValue()) return std::nullopt;
    for (const JSONValue& project : *list->arrayValue()) {
      const JSONValue* id = project.objectValue() ? project["projectId"] : nullptr;
      if (id && id->stringValue() == projectId) return true;
    }
    return false;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void FlutterfireRunner::waitForPropagation(const std::string& firebasePath, const std::string& projectId,
                                           const Environment& environment, const Emit& emit,
                                           const std::stop_token& stop) const {
  if (deps_.waitForPropagationOverride) {
    deps_.waitForPropagationOverride(firebasePath, projectId, environment);
    return;
  }
  double delay = 2.0;
  for (int attempt = 1;; ++attempt) {
    if (stop.stop_requested()) return;
    const std::optional<bool> visible = probeProjectVisible(firebasePath, projectId, environment, stop);
    if (!visible) return;
    if (*visible) {
      if (attempt > 1)
        emit(metaLine("project " + projectId + " now visible to firebase CLI (after " + std::to_string(attempt) + " checks)"));
      return;
    }
    if (attempt == propagationProbes) {
      emit(metaLine("project " + projectId +
                    " still not visible after waiting — proceeding; flutterfire will report the definitive status"));
      return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", delay);
    emit(metaLine("project " + projectId + " not yet visible to firebase CLI (propagation lag after a fresh create?) — waiting " +
                  seconds + "s (" + std::to_string(attempt) + "/" + std::to_string(propagationProbes) + ")"));
    deps_.sleep(delay, stop);
    delay *= 1.5;
  }
}

std::optional<std::vector<std::string>> FlutterfireRunner::run(const Request& request, const Emit& emit,
                                                               std::stop_token stop) const {
  try {
    return pipeline(request, emit, stop);
  } catch (const Cancelled&) {
    emit(JobEvent::error("cancelled"));
    throw;
  } catch (const std::exception& failure) {
    flutterfireLog()->error("flutterfire_runner crashed: {}", failure.what());
    emit(JobEvent::error(localized("runner crashed: ") + failure.what()));
    return std::nullopt;
  }
}

std::optional<std::vector<std::string>> FlutterfireRunner::pipeline(const Request& request, const Emit& emit,
                                                                    const std::stop_token& stop) const {
  throwIfRunCancelled(stop);
  emit(JobEvent::status("starting"));
  throwIfRunCancelled(stop);
  emit(JobEvent::status("checking-prereqs"));
  const std::optional<Tools> tools = checkPrerequisites(request, emit);
  if (!tools) return std::nullopt;
  const Environment environment = deps_.buildEnv();
  waitForPropagation(tools->firebase, request.projectId, environment, emit, stop);

  throwIfRunCancelled(stop);
  emit(JobEvent::status("flutterfire-configure"));
  std::string platforms;
  for (const std::string& platform : request.platforms) platforms += (platforms.empty() ? "" : ",") + platform;
  const ChildOutcome configure =
      runChild({tools->flutterfire, "configure", "--project=" + request.projectId, "--platforms=" + platforms, "--yes"},
               request.projectRoot, environment, "flutterfire", emit, stop);
  if (configure.status != 0) {
    emit(metaLine("Run `firebase login` on this machine, then retry."));
    emit(JobEvent::error(failureText(localized("flutterfire configure failed (exit "), configure.status, configure.tail)));
    return std::nullopt;
  }
  throwIfRunCancelled(stop);
  emit(JobEvent::status("pub-get"));
  return wireAndClose(request, *tools, environment, {"flutterfire configure ✓"}, emit, stop);
}

std::optional<std::vector<std::string>> FlutterfireRunner::wireAndClose(const Request& request, const Tools& tools,
                                                                        const Environment& environment,
                                                                        std::vector<std::string> summary,
                                                                        const Emit& emit,
                                                                        const std::stop_token& stop) const {
  const std::filesystem::path& root = request.projectRoot;
  const ChildOutcome pubGet = runChild({tools.flutter, "pub", "get"}, root, environment, "flutter pub get", emit, stop);
  if (pubGet.status != 0) {
    emit(JobEvent::error(failureText(localized("flutter pub get failed (exit "), pubGet.status, pubGet.tail)));
    return std::nullopt;
  }
  summary.push_back("flutter pub get ✓");

  // A wire step's summary is logged and, unless the step lists it itself later, listed.
  auto wireStep = [&](const WireReport& report, bool listNow = true) {
    emit(metaLine(report.summary));
    if (listNow) summary.push_back(report.summary);
    return report;
  };
  auto openStep = [&](const char* phase) {
    throwIfRunCancelled(stop);
    emit(JobEvent::status(phase));
  };

  if (request.wirePubspec) {
    openStep("wire-pubspec");
    const WireReport report = wireStep(wiringReport([&] { return FirebaseWirer::wirePubspec(root, true); }, "pubspec wire failed"), false);
    if (report.changed) {
      emit(metaLine("re-running pub get for new deps"));
      const ChildOutcome again =
          runChild({tools.flutter, "pub", "get"}, root, environment, "flutter pub get (post-deps)", emit, stop);
      if (again.status != 0)
        emit(metaLine("pub get returned " + std::to_string(again.status) + " after adding deps — review pubspec.yaml manually"));
    }
    summary.push_back(report.summary);
  }
  if (holdsPlatform(request.platforms, "android")) {
    openStep("wire-android-gradle");
    wireStep(wiringReport([&] { return FirebaseWirer::wireAndroidGradle(root); }, "gradle wire failed"));
    openStep("wire-android-min-sdk");
    wireStep(wiringReport([&] { return FirebaseWirer::wireAndroidMinSdk(root, 21); }, "minSdk bump failed"));
  }
  if (holdsPlatform(request.platforms, "ios")) {
    openStep("wire-ios-podfile");
    const WireReport podfile = wireStep(wiringReport([&] { return FirebaseWirer::wireIosPodfile(root, "13.0"); }, "podfile bump failed"));
    if (podfile.changed) {
      if (const auto pod = deps_.which("pod")) {
        const CocoapodsEnv::PodCheckResult check = deps_.checkPod();
        if (check.status != "ok") {
          emit(metaLine("Skipping `pod install` — pod status: " + check.status +
                        ". Apply the fix from the modal's prereqs panel, then run `pod install` inside ios/ to finalize "
                        "iOS setup. Android side is fully wired and ready to build."));
          summary.push_back("pod install — skipped (" + check.status + " — see prereqs)");
        } else {
          openStep("pod-install");
          const ChildOutcome install = runChild({*pod, "install"}, root / "ios", environment, "pod install", emit, stop);
          if (install.status == 0) {
            summary.push_back("pod install ✓");
          } else {
            emit(metaLine("pod install returned " + std::to_string(install.status) + " — re-run manually inside ios/ if needed"));
            summary.push_back("pod install — exit " + std::to_string(install.status) + " (review)");
          }
        }
      }
    }
  }
  if (request.wireMainDart) {
    openStep("wire-main-dart");
    wireStep(wiringReport([&] { return FirebaseWirer::wireMainDart(root); }, "main.dart wire failed"));
  }
  emit(metaLine("— done —"));
  for (const std::string& line : summary) emit(metaLine("  • " + line));
  emit(JobEvent::done(0));
  return summary;
}

void FlutterfireRunner::reactivate(const Emit& emit, std::stop_token stop) const {
  const auto dart = deps_.which("dart");
  if (!dart) {
    emit(JobEvent::error(
        "dart not on PATH — install Flutter (which bundles dart) or add <flutter-sdk>/bin to PATH, then retry."));
    return;
  }
  try {
    throwIfRunCancelled(stop);
    emit(JobEvent::status("reactivating-flutterfire"));
    const ChildOutcome outcome = runChild({*dart, "pub", "global", "activate", "flutterfire_cli"}, deps_.homeFolder(),
                                          deps_.buildEnv(), "dart pub global activate flutterfire_cli", emit, stop);
    if (outcome.status != 0) {
      emit(JobEvent::error(failureText(localized("re-activation failed (exit "), outcome.status, outcome.tail)));
      return;
    }
    emit(metaLine("  • flutterfire re-activated ✓"));
    emit(JobEvent::done(0));
  } catch (const Cancelled&) {
    emit(JobEvent::error("cancelled"));
    throw;
  } catch (const std::exception& failure) {
    flutterfireLog()->error("reactivate crashed: {}", failure.what());
    emit(JobEvent::error("reactivate crashed: " + std::string(failure.what())));
  }
}

}  // namespace tw
