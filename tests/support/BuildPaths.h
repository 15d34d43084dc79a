#pragma once

// Where this build keeps its files, for the suites that read what the build made: the level packs
// and sounds beside the game, the build folder that gets installed. The paths are compiled in one
// small file of their own, so the suites that ask for them compile the same wherever the checkout
// lies, and a fresh clone's build takes them from the compiler cache.
namespace qi::test {

const char* RuntimeDir();    // the game and its data (Levels/, music, effects)
const char* BuildDir();      // the build folder
const char* CMakeCommand();  // the cmake that configured it

}  // namespace qi::test
