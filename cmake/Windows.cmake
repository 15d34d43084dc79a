# The Windows build (cross-built with mingw-w64): a GUI program that still prints its options to
# the console it was started from, with its icon, version information and manifest; the folder
# and zip a player unpacks; the NSIS installer; and the test suites, run under Wine.
#
# Everything is linked statically (SDL and its companions, FreeType, SQLite, the C++ runtime and
# threads): the game is one .exe with no DLL beside it, so nothing can go missing or be swapped
# for another copy found on the DLL search path.
add_link_options(-static)

# SDL2 and its companions, built static by scripts/thirdparty, name their targets ...-static.
foreach(lib SDL2::SDL2 SDL2_image::SDL2_image SDL2_mixer::SDL2_mixer SDL2_ttf::SDL2_ttf)
  if(NOT TARGET ${lib} AND TARGET ${lib}-static)
    add_library(${lib} ALIAS ${lib}-static)
  endif()
endforeach()

set(QI_WINDOWS_SRC ${CMAKE_SOURCE_DIR}/desktop/windows)
set(QI_WINDOWS_OUT ${CMAKE_BINARY_DIR}/generated/windows)
set(QI_ICON_SVG ${CMAKE_SOURCE_DIR}/desktop/io.github.quorpleinvader.QuorpleInvader.svg)

# The program's resources: the icon drawn from our SVG at the sizes Windows asks for, the version
# and the manifest.
function(qi_windows_program target)
  set(sizes 16 20 24 32 40 48 64 256)
  set(pngs)
  foreach(size ${sizes})
    set(png ${QI_WINDOWS_OUT}/icon-${size}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QI_WINDOWS_OUT}
      COMMAND qi_artgen --icon ${size} ${png} ${QI_ICON_SVG}
      DEPENDS qi_artgen ${QI_ICON_SVG}
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(QI_WINDOWS_ICO ${QI_WINDOWS_OUT}/QuorpleInvader.ico)
  add_custom_command(
    OUTPUT ${QI_WINDOWS_ICO}
    COMMAND qi_icopack ${QI_WINDOWS_ICO} ${pngs}
    DEPENDS qi_icopack ${pngs}
    COMMENT "Packing the Windows icon"
    VERBATIM)
  set(QI_WINDOWS_ICO ${QI_WINDOWS_ICO} PARENT_SCOPE)
  string(REPLACE "." "," QI_VERSION_COMMAS "${PROJECT_VERSION}.0")
  set(QI_VERSION_QUAD "${PROJECT_VERSION}.0")
  set(QI_WINDOWS_MANIFEST ${QI_WINDOWS_OUT}/QuorpleInvader.manifest)
  configure_file(${QI_WINDOWS_SRC}/QuorpleInvader.manifest ${QI_WINDOWS_MANIFEST} @ONLY)
  configure_file(${QI_WINDOWS_SRC}/QuorpleInvader.rc.in ${QI_WINDOWS_OUT}/QuorpleInvader.rc @ONLY)
  set_source_files_properties(${QI_WINDOWS_OUT}/QuorpleInvader.rc PROPERTIES
    OBJECT_DEPENDS "${QI_WINDOWS_ICO};${QI_WINDOWS_MANIFEST}")
  target_sources(${target} PRIVATE ${QI_WINDOWS_OUT}/QuorpleInvader.rc)
  # No console window of its own; the options still print into the console it was started from.
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()

# The console companion, QuorpleInvader.com beside QuorpleInvader.exe: a console runs it for the
# bare name, waits for it and takes its exit code, which it cannot do with a windowed program.
# Built from its own few sources, so no library's link options can make it windowed.
function(qi_windows_companion target)
  set(dir ${CMAKE_SOURCE_DIR}/src/platform/windows)
  add_executable(qi_console_companion ${dir}/companion/Main.cpp ${dir}/ConsoleCompanion.cpp
                                      ${dir}/WindowsText.cpp)
  target_include_directories(qi_console_companion PRIVATE ${CMAKE_BINARY_DIR}/layers/platform)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set_target_properties(qi_console_companion PROPERTIES OUTPUT_NAME ${name} SUFFIX .com
                        RUNTIME_OUTPUT_DIRECTORY ${QI_RUNTIME_DIR})
  # Built with the game, so the build folder runs from a console as the unpacked one does.
  add_dependencies(${target} qi_console_companion)
endfunction()

# --- tests under Wine ---
# mingw's GCC has no sanitizer runtimes: the sanitizer copy stays a Linux run.
set(QI_SANITIZER_TESTS OFF CACHE BOOL "" FORCE)
# The suites of the game's own code; the generator's (assets) and the Linux install layout's
# (install) belong to the build machine.
set(QI_WINDOWS_TEST_SUITES platform scene audio highscores game shell e2e windows)
# Test files built on POSIX itself: forked children, dropped privileges, flock, file modes, FIFOs,
# links, mounting a full disk, the XDG folders. The Windows side of the same services (saving,
# reading, a file held open or read-only, the Documents folder) is tried in tests/windows.
set(QI_WINDOWS_SKIPPED_TESTS
    "/(KnownFoldersTest|FileSystemTest|IniFileSaveTest|IniFileTest|SettingsTest|HighScoreStoreTest|StartupTest|X11WaitTest)\\.cpp$")

# Each suite runs as one Wine process (a process per test would cost a Wine start each) under
# ctest's timeout, since Wine now and then hangs on the way out.
function(qi_windows_test exe suite)
  target_compile_options(${exe} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/windows/Posix.h)
  add_test(NAME windows.${suite}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wine
                   $<TARGET_FILE:${exe}> --gtest_brief=1)
  set_tests_properties(windows.${suite} PROPERTIES TIMEOUT 900)
endfunction()

# --- the folder, the zip and the installer ---
# qi_windows_zip lays out package/QuorpleInvader/ and zips it; qi_windows_installer builds the
# NSIS installer from the same folder. Defined at the end, when the level packs' targets exist.
function(qi_windows_package)
  set(QI_STAGE ${CMAKE_BINARY_DIR}/package/QuorpleInvader)
  set(QI_NSH ${QI_WINDOWS_OUT}/nsis)
  set(QI_ZIP ${CMAKE_BINARY_DIR}/QuorpleInvader-${PROJECT_VERSION}-windows-x64.zip)
  set(QI_INSTALLER ${CMAKE_BINARY_DIR}/QuorpleInvader-${PROJECT_VERSION}-setup.exe)
  set(QI_VERSION_QUAD "${PROJECT_VERSION}.0")
  set(QI_WINDOWS_ICO ${QI_WINDOWS_OUT}/QuorpleInvader.ico)
  # The player's texts with Windows line ends, for every editor there.
  configure_file(${QI_WINDOWS_SRC}/README.txt ${QI_WINDOWS_OUT}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${QI_WINDOWS_OUT}/LICENSE.txt COPYONLY)
  file(READ ${QI_WINDOWS_OUT}/LICENSE.txt license)
  string(REGEX REPLACE "\r?\n" "\r\n" license "${license}")
  file(WRITE ${QI_WINDOWS_OUT}/LICENSE.txt "${license}")
  set(docs ${QI_WINDOWS_OUT}/README.txt ${QI_WINDOWS_OUT}/LICENSE.txt)
  add_custom_command(
    OUTPUT ${QI_ZIP} ${QI_NSH}/install-files.nsh ${QI_NSH}/remove-files.nsh ${QI_NSH}/defines.nsh
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QI_NSH}
    COMMAND ${CMAKE_COMMAND} -DSTAGE=${QI_STAGE} -DRUNTIME=${QI_RUNTIME_DIR}
            -DEXE=$<TARGET_FILE:QuorpleInvader> -DCOMPANION=$<TARGET_FILE:qi_console_companion>
            "-DDOCS=${docs}" -DZIP=${QI_ZIP} -DNSH=${QI_NSH}
            -P ${CMAKE_SOURCE_DIR}/cmake/WindowsPackage.cmake
    DEPENDS QuorpleInvader qi_console_companion ${QI_LEVEL_OUTPUTS} ${docs}
            ${CMAKE_SOURCE_DIR}/cmake/WindowsPackage.cmake
    COMMENT "Laying out and zipping the Windows folder"
    VERBATIM)
  add_custom_target(qi_windows_zip DEPENDS ${QI_ZIP})
  find_program(QI_MAKENSIS makensis)
  if(NOT QI_MAKENSIS)
    return()
  endif()
  configure_file(${QI_WINDOWS_SRC}/installer.nsi.in ${QI_WINDOWS_OUT}/installer.nsi @ONLY)
  add_custom_command(
    OUTPUT ${QI_INSTALLER}
    COMMAND ${QI_MAKENSIS} -V2 -NOCD ${QI_WINDOWS_OUT}/installer.nsi
    DEPENDS ${QI_ZIP} ${QI_WINDOWS_OUT}/installer.nsi ${QI_WINDOWS_ICO}
    COMMENT "Building the Windows installer"
    VERBATIM)
  add_custom_target(qi_windows_installer DEPENDS ${QI_INSTALLER})
endfunction()
cmake_language(DEFER CALL qi_windows_package)

# The checks of the whole program under Wine: the game in a real X display, and the installer.
function(qi_windows_program_tests)
  if(NOT QI_TESTS)
    return()
  endif()
  add_executable(qi_winshot ${CMAKE_SOURCE_DIR}/tests/windows/tools/WinShot.cpp)
  target_link_libraries(qi_winshot PRIVATE SDL2::SDL2 SDL2_image::SDL2_image)
  set_target_properties(qi_winshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME windows.e2e_under_wine
           COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/e2e.sh $<TARGET_FILE:QuorpleInvader>
                   $<TARGET_FILE:qi_winshot> ${CMAKE_BINARY_DIR})
  # Each makes a Wine prefix of its own and starts several Wine programs: alone, so that two of
  # them do not starve each other on a busy machine.
  set_tests_properties(windows.e2e_under_wine PROPERTIES TIMEOUT 600 RUN_SERIAL ON)
  add_test(NAME windows.console
           COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/console.sh ${QI_RUNTIME_DIR} ${CMAKE_BINARY_DIR}/console)
  set_tests_properties(windows.console PROPERTIES TIMEOUT 600 RUN_SERIAL ON)
  if(TARGET qi_windows_installer)
    # The installer is part of what the tests build.
    add_custom_target(qi_windows_installer_for_tests ALL DEPENDS qi_windows_installer)
    add_test(NAME windows.installer
             COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/installer.sh
                     ${CMAKE_BINARY_DIR}/QuorpleInvader-${PROJECT_VERSION}-setup.exe ${CMAKE_BINARY_DIR})
    set_tests_properties(windows.installer PROPERTIES TIMEOUT 600 RUN_SERIAL ON)
  endif()
endfunction()
cmake_language(DEFER CALL qi_windows_program_tests)
