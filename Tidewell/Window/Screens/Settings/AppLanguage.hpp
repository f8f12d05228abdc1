#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tw {

class UserDefaults;

// The window's interface language: English, Korean or the system's. The choice is kept in the
// user defaults under "AppleLanguages" and takes effect at the next start.
enum class AppLanguage { system, english, korean };

namespace AppLanguages {

std::optional<AppLanguage> fromString(const std::string& value);  // "system", "en", "ko"
void apply(AppLanguage language, UserDefaults& defaults);
AppLanguage stored(const UserDefaults& defaults);
// The language the window runs in now; never system.
AppLanguage running();
// The user's preferred languages from LANGUAGE, then LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> systemLanguages();
AppLanguage resolved(AppLanguage language, const std::vector<std::string>& preferring);
bool needsRestart(AppLanguage picked, AppLanguage runningNow, const std::vector<std::string>& system);
// Before the window starts: a stored English or Korean becomes the process's LANGUAGE. A restart
// inherits the override, so the system's own LANGUAGE travels beside it and is put back first.
void applyStoredAtStart(const UserDefaults& defaults);

}  // namespace AppLanguages
}  // namespace tw
