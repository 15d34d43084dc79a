#pragma once

#include <string>

namespace qi {

// The user's Documents folder, ending in "/". On Linux it follows the XDG user directories:
// $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line of user-dirs.dirs, else $HOME/Documents.
// Never throws; without a home directory it answers the current directory.
std::string DocumentsFolder();

// The folder holding the executable, ending in a separator; the current directory if unknown.
std::string ExecutableFolder();

}  // namespace qi
