# WebAssembly for web browsers with Debian's emscripten, offline: its prebuilt system libraries
# only (never its downloadable ports), no threads (the game runs on the page's own thread).
TP_PACKAGES=(sdl2 freetype sqlite3 sdl2_image sdl2_mixer sdl2_ttf fribidi)
TP_CMAKE=(cmake)
# The build machine runs any program a build makes itself; emscripten's default emulator (Node
# with a flag this Node refuses) is never wanted.
TP_CMAKE_ARGS=(-DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
  -DCMAKE_CROSSCOMPILING_EMULATOR=)
TP_HASH_FILES=()
TP_CC=emcc
TP_AR=emar
TP_RANLIB=emranlib
# What autotools know the target as (older config.sub scripts have never heard of emscripten).
TP_HOST=wasm32-unknown-none
TP_CFLAGS="-O2"
TP_SQLITE_FLAGS=(-USQLITE_THREADSAFE -DSQLITE_THREADSAFE=0)
TP_ARGS_sdl2=(-DSDL_PTHREADS=OFF -DSDL_THREADS=OFF)
# Emscripten's compiler finds its JavaScript helpers among Debian's Node modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
tp_compiler_id() {
  emcc --version | head -1
  cmake --version | head -1
}
