#include "TWDomain/Onboarding/DeveloperToolFacts.hpp"

#include <future>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Signing/SigningSetup.hpp"
#include "TWExecution/AgentLaunch.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "TWExecution/TerminalCapture.hpp"
#include "TWExecution/ToolLocator.hpp"

namespace tw::SetupChecklist {

std::optional<std::string> xcodeSelectPath() {
  try {
    auto result = BoundedProcess::run({"/usr/bin/xcode-select", "-p"}, std::nullopt, AgentLaunch::processEnvironment(),
                                      5.0, 0.25, 1.0);
    if (result.exitCode != 0) return std::nullopt;
    return trimmingWhitespaceAndNewlines(TerminalCapture::stripANSI(result.stdoutData));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

ToolFacts ToolFacts::detect(ToolLocator& locator, const KeytoolFinder& keytool, const XcodeSelect& xcodeSelect,
                            const std::filesystem::path& xcodeApplication) {
  auto lookup = [&locator](Tool tool) {
    return std::async(std::launch::async, [&locator, tool] { return locator.locate(tool).has_value(); });
  };
  auto brew = lookup(Tool::brew);
  auto flutter = lookup(Tool::flutter);
  auto adb = lookup(Tool::adb);
  auto fastlane = lookup(Tool::fastlane);
  auto pod = lookup(Tool::pod);

  auto selected = BlockingIO::run([&] { return xcodeSelect ? xcodeSelect() : xcodeSelectPath(); });
  bool java = BlockingIO::run([&] {
    return (keytool ? keytool() : SigningSetup::locateKeytool(std::nullopt)).has_value();
  });
  std::error_code ignored;
  bool xcodeInstalled = std::filesystem::exists(xcodeApplication, ignored);

  ToolFacts facts;
  facts.xcode = selected && !selected->empty() && selected->find("CommandLineTools") == std::string::npos;
  facts.xcodeNotSelected = xcodeInstalled && !facts.xcode;
  facts.java = java;
  facts.homebrew = brew.get();
  facts.flutter = flutter.get();
  facts.androidSDK = adb.get();
  facts.fastlane = fastlane.get();
  facts.cocoapods = pod.get();
  return facts;
}

}  // namespace tw::SetupChecklist
