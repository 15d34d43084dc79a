# 64-bit Windows with Debian's mingw-w64, POSIX threads variant (for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QI_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QI_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QI_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QI_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QI_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QI_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")
# The target's libraries come from the mingw sysroot and the prefix built by scripts/thirdparty,
# which the caller adds to CMAKE_FIND_ROOT_PATH; programs are the build machine's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QI_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
