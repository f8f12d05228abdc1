#pragma once
// Helpers around file choosers for screens that take a typed path: the folder a chooser should
// open in, whether a typed path names a file, choosing an application, and showing a path in the
// file manager. Typed paths are trimmed and a leading "~" is the home folder.
#include <optional>
#include <string>

class QWidget;

namespace tw {

class AppServices;

// The typed path trimmed of white space and line breaks, "~" expanded.
std::string normalizedTypedPath(const std::string& typed);
// The nearest existing folder at or above the path (links followed); none for none, a blank
// path, or when even "/" is not reached.
std::optional<std::string> nearestExistingDirectory(const std::optional<std::string>& typed);
// An existing item that is not a folder (a link to a file counts; a dangling link does not).
bool isExistingFile(const std::string& typed);
// Asks for an application (a desktop entry); none when cancelled. Runs the chooser modally.
std::optional<std::string> chooseApplication(QWidget* parent, const std::string& message);
// Shows the folder, or a file's folder, in the file manager off the GUI thread; failures toast.
void revealInFileManager(AppServices& services, const std::string& typed);

}  // namespace tw
