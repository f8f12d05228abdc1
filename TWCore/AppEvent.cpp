#include "TWCore/AppEvent.hpp"

namespace tw {

std::string_view toString(RunDeviceHint::Platform platform) {
  switch (platform) {
    case RunDeviceHint::Platform::android: return "android";
    case RunDeviceHint::Platform::ios: return "ios";
  }
  return "android";
}

std::optional<RunDeviceHint::Platform> runDevicePlatformFromString(std::string_view text) {
  if (text == "android") return RunDeviceHint::Platform::android;
  if (text == "ios") return RunDeviceHint::Platform::ios;
  return std::nullopt;
}

std::string_view toString(FileEventKind kind) {
  switch (kind) {
    case FileEventKind::metadata: return "metadata";
    case FileEventKind::assets: return "assets";
    case FileEventKind::answers: return "answers";
    case FileEventKind::state: return "state";
    case FileEventKind::pubspec: return "pubspec";
    case FileEventKind::sourceAssets: return "source-assets";
  }
  return "metadata";
}

std::optional<FileEventKind> fileEventKindFromString(std::string_view text) {
  for (auto kind : allFileEventKinds) {
    if (toString(kind) == text) return kind;
  }
  return std::nullopt;
}

std::string_view toString(FileChange change) {
  switch (change) {
    case FileChange::added: return "added";
    case FileChange::modified: return "modified";
    case FileChange::deleted: return "deleted";
  }
  return "modified";
}

std::optional<FileChange> fileChangeFromString(std::string_view text) {
  for (auto change : {FileChange::added, FileChange::modified, FileChange::deleted}) {
    if (toString(change) == text) return change;
  }
  return std::nullopt;
}

}  // namespace tw
