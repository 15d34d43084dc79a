# The browser build: WebAssembly with Debian's emscripten, offline. The third-party libraries come
# from scripts/thirdparty (built from Debian's source packages into QI_THIRDPARTY_PREFIX) and are
# passed by path: emscripten would take -lSDL2 and its friends for its downloadable ports.
# scripts/web drives this build and lays out the site.

set(QI_THIRDPARTY_PREFIX "" CACHE PATH "Where scripts/thirdparty emscripten installed the libraries")
if(NOT EXISTS "${QI_THIRDPARTY_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "No web libraries in '${QI_THIRDPARTY_PREFIX}': build with scripts/web, "
                      "or pass -DQI_THIRDPARTY_PREFIX=$(scripts/thirdparty emscripten)")
endif()

function(qi_web_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${QI_THIRDPARTY_PREFIX}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES "${QI_THIRDPARTY_PREFIX}/include/SDL2;${QI_THIRDPARTY_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()
qi_web_library(SDL2::SDL2 libSDL2.a)
qi_web_library(qi_web_freetype libfreetype.a)
qi_web_library(SDL2_image::SDL2_image libSDL2_image.a SDL2::SDL2)
qi_web_library(SDL2_mixer::SDL2_mixer libSDL2_mixer.a SDL2::SDL2)
qi_web_library(SDL2_ttf::SDL2_ttf libSDL2_ttf.a qi_web_freetype SDL2::SDL2)
qi_web_library(SQLite::SQLite3 libsqlite3.a)
qi_web_library(PkgConfig::FRIBIDI libfribidi.a)
set_property(TARGET PkgConfig::FRIBIDI APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${QI_THIRDPARTY_PREFIX}/include/fribidi)
# SDL needs no main() wrapper and the game no thread library in a page.
add_library(SDL2::SDL2main INTERFACE IMPORTED)
add_library(Threads::Threads INTERFACE IMPORTED)

# Emscripten's linker finds its JavaScript helpers among Debian's Node modules, whoever runs the
# build.
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# The game throws and catches (a damaged file is an exception it reports and plays on after).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# What every page of ours links with: memory that grows, and SDL's sound resumed by the first
# touch, click or key (browsers start sound only then). The names of those two helpers start
# with a dollar sign, so they go through a file rather than the shell.
file(WRITE ${CMAKE_BINARY_DIR}/web-library-functions.txt "$autoResumeAudioContext\n$dynCall\n")
set(QI_WEB_LINK_OPTIONS
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sENVIRONMENT=web
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-functions.txt)

# The game's own: the file system with IndexedDB behind the Documents folder, reached by the page.
function(qi_web_program target)
  target_link_options(${target} PRIVATE ${QI_WEB_LINK_OPTIONS}
    -sFORCE_FILESYSTEM=1 -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=['ccall','FS','addRunDependency','removeRunDependency']")
endfunction()

# The static site: the page, the module, the icons and the data packs (web/site.py lays it out).
function(qi_web_site)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(icon_svg ${CMAKE_SOURCE_DIR}/desktop/io.github.quorpleinvader.QuorpleInvader.svg)
  set(icon_args)
  set(icons)
  foreach(size 192 512)
    set(png ${CMAKE_BINARY_DIR}/generated/web/icon-${size}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/web
      COMMAND qi_artgen --icon ${size} ${png} ${icon_svg}
      DEPENDS qi_artgen ${icon_svg}
      COMMENT "Drawing the ${size} px web icon"
      VERBATIM)
    list(APPEND icons ${png})
    list(APPEND icon_args --icon ${size}=${png})
  endforeach()
  file(GLOB page CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
  set(stamp ${CMAKE_BINARY_DIR}/site.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/site.py ${CMAKE_BINARY_DIR}/site
            --page ${CMAKE_SOURCE_DIR}/web --module $<TARGET_FILE:QuorpleInvader> --data ${QI_RUNTIME_DIR}
            ${icon_args}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS QuorpleInvader qi_levels ${icons} ${page}
    COMMENT "Laying out the web site in site/"
    VERBATIM)
  add_custom_target(qi_site ALL DEPENDS ${stamp})
endfunction()

# bench/web.sh measures the game's page against a bare SDL page built the same way.
add_executable(bench_BarePage EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/web/BarePage.cpp)
target_link_libraries(bench_BarePage PRIVATE SDL2::SDL2)
target_link_options(bench_BarePage PRIVATE ${QI_WEB_LINK_OPTIONS})
set_target_properties(bench_BarePage PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bare)
configure_file(${CMAKE_SOURCE_DIR}/bench/web/bare.html ${CMAKE_BINARY_DIR}/bare/index.html COPYONLY)
