# 64-bit Windows with Debian's mingw-w64, POSIX threads variant (the game uses std::thread).
TP_PACKAGES=(sdl2 freetype sqlite3 sdl2_image sdl2_mixer sdl2_ttf fribidi googletest)
TP_CMAKE=(cmake)
TP_CMAKE_ARGS=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw64.cmake")
TP_HASH_FILES=(cmake/toolchains/mingw64.cmake)
TP_CC=x86_64-w64-mingw32-gcc-posix
TP_AR=x86_64-w64-mingw32-ar
TP_CFLAGS=""
tp_compiler_id() {
  $TP_CC --version | head -1
  cmake --version | head -1
}
