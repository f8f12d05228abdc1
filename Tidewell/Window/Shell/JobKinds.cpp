#include "Tidewell/Window/Shell/JobKinds.hpp"

#include <cstdio>
#include <map>
#include <vector>

#include "TWCore/Localization.hpp"

namespace tw::JobKinds {

namespace {

struct KindLook {
  const char* symbol;
  Theme::Tone tone;
};

const std::map<std::string, KindLook, std::less<>>& kindLooks() {
  using Tone = Theme::Tone;
  static const std::map<std::string, KindLook, std::less<>> looks = {
      {"deploy", {"arrow.up.circle.fill", Tone::info}},
      {"release_submit", {"arrow.up.circle.fill", Tone::neutral}},
      {"ship_ios", {"airplane.departure", Tone::neutral}},
      {"run", {"play.fill", Tone::positive}},
      {"dsym-upload", {"ladybug.fill", Tone::neutral}},
      {"pull", {"arrow.down.circle.fill", Tone::neutral}},
      {"asc_reconcile", {"arrow.down.circle.fill", Tone::neutral}},
      {"appcheck-token", {"key.fill", Tone::caution}},
      {"firebase_provision", {"flame.fill", Tone::neutral}},
      {"firebase_create", {"flame.fill", Tone::neutral}},
      {"firebase_add", {"flame.fill", Tone::neutral}},
      {"flutterfire_reactivate", {"flame.fill", Tone::neutral}},
      {"app_create", {"plus.app.fill", Tone::neutral}},
      {"sweep", {"arrow.triangle.2.circlepath", Tone::neutral}},
  };
  return looks;
}

}  // namespace

const char* symbol(const std::string& kind) {
  const auto found = kindLooks().find(kind);
  return found == kindLooks().end() ? "gearshape.fill" : found->second.symbol;
}

Theme::Tone tone(const std::string& kind) {
  const auto found = kindLooks().find(kind);
  return found == kindLooks().end() ? Theme::Tone::neutral : found->second.tone;
}

std::string cancelDescription(const std::optional<std::string>& kind) {
  if (kind == "deploy" || kind == "release_submit" || kind == "ship_ios") {
    return localized("A running deploy is killed mid-upload and recorded as cancelled.");
  }
  if (kind == "run") return localized("Stops flutter run and the app on the device.");
  if (kind == "dsym-upload") {
    return localized("Stops the dSYM upload; crash symbolication stays incomplete until it is rerun.");
  }
  return localized("The job is stopped where it is; some jobs finish their current step first.");
}

std::optional<std::string> details(const JobSummary& job) {
  std::vector<std::string> parts;
  if (const auto device = job.meta.find("deviceId"); device != job.meta.end()) parts.push_back(device->second);
  if (const auto mode = job.meta.find("mode"); mode != job.meta.end()) parts.push_back(mode->second);
  if (const auto lane = job.meta.find("lane"); lane != job.meta.end()) parts.push_back(localized("lane: ") + lane->second);
  if (parts.empty()) return std::nullopt;
  std::string text = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) text += " · " + parts[i];
  return text;
}

std::string elapsedText(Instant createdAt, Instant now) {
  const auto seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(now - createdAt).count());
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  }
  return text;
}

}  // namespace tw::JobKinds
