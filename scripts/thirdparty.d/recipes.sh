# Recipes for scripts/thirdparty: one tp_build_NAME function per library, run inside the unpacked
# Debian source with the toolchain file's settings:
#   TP_CMAKE        array: the command that configures a CMake project for the target
#   TP_CMAKE_ARGS   array: extra arguments for every CMake configure (a toolchain file, say)
#   TP_CC, TP_AR    the target's C compiler and archiver (for what is built without CMake)
#   TP_CFLAGS       flags for TP_CC
#   TP_ARGS_NAME    optional array: extra CMake arguments for library NAME on this target
# and from the driver: TP_PREFIX (install here), TP_JOBS.
# Every library is static: the game is one file on every target.

# The Debian source package each library comes from.
tp_source_package() {
  case "$1" in
    sdl2) echo libsdl2 ;;
    sdl2_image) echo libsdl2-image ;;
    sdl2_mixer) echo libsdl2-mixer ;;
    sdl2_ttf) echo libsdl2-ttf ;;
    *) echo "$1" ;;
  esac
}

# ccache, where installed, makes a rebuild after a recipe change (a new hash) cheap.
tp_launcher() {
  if command -v ccache >/dev/null; then
    echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache" "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  fi
}

tp_cmake_build() {
  local name="$1"; shift
  local -n extra="TP_ARGS_$name" 2>/dev/null || true
  # shellcheck disable=SC2046
  "${TP_CMAKE[@]}" -S . -B _build -G Ninja $(tp_launcher) \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$TP_PREFIX" \
    -DCMAKE_PREFIX_PATH="$TP_PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$TP_PREFIX" \
    -DBUILD_SHARED_LIBS=OFF \
    "${TP_CMAKE_ARGS[@]}" "$@" ${extra+"${extra[@]}"}
  nice -n 10 cmake --build _build -j "$TP_JOBS"
  cmake --install _build
}

tp_build_sdl2() {
  tp_cmake_build sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
}

# Plain FreeType: no compressed fonts, colour emoji or shaping; the game embeds its own fonts.
tp_build_freetype() {
  tp_cmake_build freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

# SQLite's source tree makes its one-file amalgamation with native tools and tclsh; that file is
# then compiled for the target. Loadable extensions are left out: the game loads none.
tp_build_sqlite3() {
  mkdir _native
  (cd _native && ../configure --disable-tcl --disable-readline >/dev/null && nice -n 10 make sqlite3.c)
  local flags=(-O2 -DNDEBUG -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION ${TP_SQLITE_FLAGS+"${TP_SQLITE_FLAGS[@]}"})
  local launcher=""
  command -v ccache >/dev/null && launcher=ccache
  nice -n 10 $launcher $TP_CC $TP_CFLAGS "${flags[@]}" -c _native/sqlite3.c -o _native/sqlite3.o
  mkdir -p "$TP_PREFIX/include" "$TP_PREFIX/lib"
  rm -f "$TP_PREFIX/lib/libsqlite3.a"
  $TP_AR rcs "$TP_PREFIX/lib/libsqlite3.a" _native/sqlite3.o
  cp _native/sqlite3.h src/sqlite3ext.h "$TP_PREFIX/include/"
}

# PNG and JPEG through the built-in stb decoder, SVG through nanosvg, PNG saving through miniz:
# nothing beyond SDL itself.
tp_build_sdl2_image() {
  tp_cmake_build sdl2_image -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF \
    -DSDL2IMAGE_BACKEND_IMAGEIO=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
    -DSDL2IMAGE_WEBP=OFF
}

# Wave, MP3 (dr_mp3), FLAC (dr_flac) and Ogg Vorbis (stb_vorbis), all built in; nothing that needs
# another library or a program.
tp_build_sdl2_mixer() {
  tp_cmake_build sdl2_mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC_LIBFLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_VORBIS=STB
}

tp_build_sdl2_ttf() {
  tp_cmake_build sdl2_ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_HARFBUZZ=OFF
}

# FriBidi orders right-to-left text for the game's text engine. Its release carries a configure
# script and the generated Unicode tables, so only the library is built; make is told that the
# autotools it might want to rerun (the unpacked files' times say nothing) are not needed.
# TP_HOST names the target where the release's config.sub is too old to know the compiler's own
# name for it; TP_RANLIB, an archive indexer the configure script would not find by that name.
tp_build_fribidi() {
  local quiet=(ACLOCAL=true AUTOCONF=true AUTOMAKE=true AUTOHEADER=true)
  local tools=()
  [ -z "${TP_RANLIB:-}" ] || tools+=(RANLIB="$TP_RANLIB")
  ./configure --host="${TP_HOST:-$($TP_CC -dumpmachine)}" CC="$TP_CC" AR="$TP_AR" ${tools+"${tools[@]}"} \
    CFLAGS="-O2 -DNDEBUG $TP_CFLAGS" --enable-static --disable-shared --prefix="$TP_PREFIX" >/dev/null
  nice -n 10 make -C lib -j "$TP_JOBS" "${quiet[@]}" install
  make "${quiet[@]}" install-pkgconfigDATA
}

tp_build_googletest() {
  tp_cmake_build googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}
