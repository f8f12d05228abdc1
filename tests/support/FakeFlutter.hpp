#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TWExecution/ToolLocator.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testsupport {

// A `flutter` script steered by files beside it (a flutter child gets only an allow-listed
// environment): "devices --machine" prints devices.json (default "[]") after a banner; "run"
// prints its arguments and a VM service line (vm-url, default a closed loopback port), answers
// "r" and "R" on standard input and quits on "q". When a file "crash" holds an exit code, "run"
// writes two lines to standard error and exits with it at once. "create" writes its arguments
// to create-args, ten lines to standard output, whether its standard input was at its end, and
// then "create-stderr" (when present) to standard error; it exits with the code in "create-exit"
// (default 0), or never when "create-hang" exists.
inline std::filesystem::path writeFakeFlutter(const std::filesystem::path& folder) {
  return writeScript(folder / "flutter", R"SH(
dir=$(dirname "$0")
if [ "$1" = "create" ]; then
  echo "$*" > "$dir/create-args"
  for i in 1 2 3 4 5 6 7 8 9 10; do echo "Creating file $i"; done
  if read -r answer; then echo "stdin: $answer" > "$dir/create-stdin"; else echo "stdin: end" > "$dir/create-stdin"; fi
  if [ -f "$dir/create-hang" ]; then exec sleep 600; fi
  if [ -f "$dir/create-stderr" ]; then cat "$dir/create-stderr" >&2; fi
  if [ -f "$dir/create-exit" ]; then exit "$(cat "$dir/create-exit")"; fi
  exit 0
fi
if [ "$1" = "devices" ]; then
  echo "Flutter banner"
  if [ -f "$dir/devices.json" ]; then cat "$dir/devices.json"; else echo "[]"; fi
  exit 0
fi
echo "args: $*"
printf '\033[1;32mLaunching\033[0m   \n'
url=http://127.0.0.1:9/AbCd=/
if [ -f "$dir/vm-url" ]; then url=$(cat "$dir/vm-url"); fi
echo "A Dart VM Service on Fake is available at: $url"
if [ -f "$dir/crash" ]; then
  echo "Gradle task failed" >&2
  echo "BUILD FAILED" >&2
  exit "$(cat "$dir/crash")"
fi
while read -r key; do
  case "$key" in
    r) echo "Reloaded 1 of 1 libraries" ;;
    R) echo "Restarted application" ;;
    q) echo "Application finished."; exit 0 ;;
  esac
done
exit 0
)SH");
}

// A locator that finds flutter at `flutter` only, or nowhere (an empty home, no PATH, no Homebrew).
inline std::unique_ptr<ToolLocator> locatorFindingFlutter(const std::optional<std::filesystem::path>& flutter,
                                                         const std::filesystem::path& emptyHome) {
  ToolLocator::Settings settings;
  if (flutter) settings.overrides[Tool::flutter] = flutter->string();
  settings.environment = std::map<std::string, std::string>{{"PATH", ""}};
  settings.home = emptyHome.string();
  settings.homebrewDirs = std::vector<std::string>{};
  settings.captureLoginShell = [] { return std::optional<ToolLocator::LoginShellSnapshot>{}; };
  return std::make_unique<ToolLocator>(settings);
}

}  // namespace tw::testsupport
