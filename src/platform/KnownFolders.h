#pragma once

#include <string>

namespace qi {

// The user's Documents folder, ending in "/". On Linux it follows the XDG user directories:
// $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line of user-dirs.dirs, else $HOME/Documents.
// Never throws; without a home directory it answers the current directory.
std::string DocumentsFolder();

// The folder holding the executable, ending in a separator; the current directory if unknown.
std::string ExecutableFolder();

// Where the game's data (level packs, menu music, fallback effects) lives, ending in "/": the
// executable's own folder when it holds the data (a build folder or an unpacked archive), else
// ../share/quorple-invader/ beside it (an installed game). With neither, the executable's
// folder, so the game plays on its built-in pictures; a log line names the places searched.
std::string DataFolder(const std::string& executableFolder);

}  // namespace qi
