#pragma once

namespace tw {

// Folders the build knows. They live in one generated source file so that no other compile
// command names the checkout's absolute path, which would keep the compiler cache from serving a
// fresh clone elsewhere.
const char* buildShareDir();  // share/tidewell of the source tree (resources the app ships)
const char* buildHelperPath();  // the `tw` helper the build tree makes

}  // namespace tw
