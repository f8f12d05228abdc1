#pragma once
// The editors this computer has: which presets start an installed program, which one an unset
// choice opens, and the program name a picked executable or .desktop file stands for.
#include <optional>
#include <string>
#include <vector>

namespace tw::EditorChoice {

struct Preset {
  std::string id;
  std::string label;  // English; looked up when shown
};

// Every preset, in the order of the picker.
const std::vector<Preset>& presets();
// The presets whose program is on the search list (a PATH value), "custom" always last.
std::vector<std::string> installed(const std::optional<std::string>& searchList);
// What an unset choice opens: the first installed of the usual editors, else "cursor".
std::string firstInstalled(const std::optional<std::string>& searchList);
// The program a picked file stands for: a .desktop file's Exec program, an executable's name when
// the search list finds that same file under it, else its absolute path. None for anything else.
std::optional<std::string> programFor(const std::string& pickedPath, const std::optional<std::string>& searchList);

}  // namespace tw::EditorChoice
