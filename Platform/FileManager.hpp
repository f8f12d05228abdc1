#pragma once
// The desktop's file manager over its D-Bus interface (org.freedesktop.FileManager1): showing an
// item selected in its folder, or a folder. Nothing is opened or run: the file manager only shows.
#include <filesystem>

namespace tw::FileManager {

// true when a file manager on the session bus took the request. Never throws.
bool showItem(const std::filesystem::path& item);
bool showFolder(const std::filesystem::path& folder);

}  // namespace tw::FileManager
