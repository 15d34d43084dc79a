/*
 * Hands the tests three strings that macros fix at compile time.
 */
#include "support/BuildPaths.h"

namespace qi::test {

const char* RuntimeDir() { return QI_RUNTIME_DIR; }
const char* BuildDir() { return QI_BUILD_DIR; }
const char* CMakeCommand() { return QI_CMAKE_COMMAND; }

}  // namespace qi::test
