#pragma once

#include <string>

// The Documents folder is the operating system's to say: DocumentsFolder() in platform/FileSystem.h.

namespace qi {

// The folder holding the executable, ending in a separator; the current directory if unknown.
std::string ExecutableFolder();

// Where the game's data (level packs, menu music, fallback effects) lives, ending in a separator: the
// executable's own folder when it holds the data (a build folder or an unpacked archive), else
// ../share/quorple-invader/ beside it (an installed game). With neither, the executable's
// folder, so the game plays on its built-in pictures; a log line names the places searched.
std::string DataFolder(const std::string& executableFolder);

// The folder with a separator at its end (the system's, "\\" on Windows, unless it has one);
// "./" for an empty one.
std::string WithSeparator(std::string folder);

// The current directory, ending in a separator; "./" when it cannot be asked.
std::string CurrentFolder();

}  // namespace qi
