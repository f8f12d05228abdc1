#pragma once
// How the person installs a developer tool on this kind of computer: Homebrew on a Mac; on Linux
// the ways the Setting up guide describes (a Flutter git clone, apt, snap).
#include <optional>
#include <string>

namespace tw::InstallCommands {

enum class Tool { flutter, fastlane, androidStudio, cocoapods, gcloud };

// The command line; none where the tool has no use (CocoaPods needs a Mac build host).
std::optional<std::string> command(Tool tool, bool onMac);

}  // namespace tw::InstallCommands
