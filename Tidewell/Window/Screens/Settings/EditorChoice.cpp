#include "Tidewell/Window/Screens/Settings/EditorChoice.hpp"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "TWCore/BoundedFileRead.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::EditorChoice {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t desktopFileLimit = 64 * 1024;

bool onSearchList(const std::string& program, const std::optional<std::string>& searchList) {
  return AppServices::executablePath(program, searchList).has_value();
}

// The first word of a .desktop file's Exec line in its main group.
std::optional<std::string> desktopExecProgram(const fs::path& file) {
  std::string text;
  try {
    text = BoundedFileRead::read(file, desktopFileLimit);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::istringstream lines(text);
  std::string line;
  bool mainGroup = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') mainGroup = line.rfind("[Desktop Entry]", 0) == 0;
    if (!mainGroup || line.rfind("Exec=", 0) != 0) continue;
    std::string exec = line.substr(5);
    const auto first = exec.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    exec = exec.substr(first);
    std::string program;
    if (exec.front() == '"') {
      const auto close = exec.find('"', 1);
      program = exec.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
      program = exec.substr(0, exec.find_first_of(" \t"));
    }
    if (program.empty()) return std::nullopt;
    return program;
  }
  return std::nullopt;
}

}  // namespace

const std::vector<Preset>& presets() {
  static const std::vector<Preset> table{
      {"cursor", "Cursor"}, {"vscode", "Visual Studio Code"}, {"zed", "Zed"}, {"sublime", "Sublime Text"},
      {"xcode", "Xcode"},   {"cmux", "cmux"},                 {"iterm", "iTerm"}, {"terminal", "Terminal"},
      {"custom", "Custom app…"}};
  return table;
}

std::vector<std::string> installed(const std::optional<std::string>& searchList) {
  std::vector<std::string> found;
  for (const auto& preset : presets()) {
    if (preset.id == "custom") continue;
    if (preset.id == "terminal") {
      if (onSearchList(OpenIn::terminalProgramName(), searchList)) found.push_back(preset.id);
      continue;
    }
    const auto program = OpenIn::editorProgram(preset.id, std::nullopt);
    if (program && onSearchList(*program, searchList)) found.push_back(preset.id);
  }
  found.push_back("custom");
  return found;
}

std::string firstInstalled(const std::optional<std::string>& searchList) {
  for (const char* preset : {"cursor", "vscode", "zed", "sublime", "xcode"}) {
    if (onSearchList(*OpenIn::editorProgram(preset, std::nullopt), searchList)) return preset;
  }
  return "cursor";
}

std::optional<std::string> programFor(const std::string& pickedPath, const std::optional<std::string>& searchList) {
  const fs::path picked(pickedPath);
  if (picked.extension() == ".desktop") return desktopExecProgram(picked);
  std::error_code error;
  if (!fs::is_regular_file(picked, error) || ::access(picked.c_str(), X_OK) != 0) return std::nullopt;
  const std::string name = picked.filename().string();
  if (const auto found = AppServices::executablePath(name, searchList)) {
    if (fs::equivalent(*found, picked, error)) return name;
  }
  return fs::absolute(picked).string();
}

}  // namespace tw::EditorChoice
