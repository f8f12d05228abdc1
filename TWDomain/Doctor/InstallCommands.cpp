#include "TWDomain/Doctor/InstallCommands.hpp"

namespace tw::InstallCommands {

std::optional<std::string> command(Tool tool, bool onMac) {
  switch (tool) {
    case Tool::flutter:
      if (onMac) return "brew install --cask flutter";
      return "git clone https://github.com/flutter/flutter.git -b stable ~/flutter && echo 'export "
             "PATH=\"$HOME/flutter/bin:$PATH\"' >> ~/.profile";
    case Tool::fastlane:
      if (onMac) return "brew install fastlane";
      return "sudo apt install ruby-full ruby-bundler && sudo gem install fastlane";
    case Tool::androidStudio:
      if (onMac) return "brew install --cask android-studio";
      return "sudo snap install android-studio --classic";
    case Tool::cocoapods:
      if (onMac) return "brew install cocoapods";
      return std::nullopt;
    case Tool::gcloud:
      if (onMac) return "brew install --cask google-cloud-sdk";
      return "sudo snap install google-cloud-cli --classic";
  }
  return std::nullopt;
}

}  // namespace tw::InstallCommands
