#pragma once
#include <optional>
#include <string>

namespace tw::ConsoleLinks {

inline constexpr const char* playConsoleBase = "https://play.google.com/console";
inline constexpr const char* appStoreConnectBase = "https://appstoreconnect.apple.com";

// The Play Console's app search for the package, else the console itself.
std::string playConsole(const std::optional<std::string>& packageName);
// The app's page in App Store Connect when the cached id is all digits, else the apps list.
std::string appStoreConnect(const std::optional<std::string>& ascAppId);
// A Firebase project id as the console accepts it: 6 to 30 of a-z, 0-9 and "-", starting with a
// letter and not ending with "-".
bool isFirebaseProjectId(const std::string& id);

}  // namespace tw::ConsoleLinks
