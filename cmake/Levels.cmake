# The default level packs and the menu sounds, generated at build time by qi_levelgen from the
# SVG pictures and text recipes in levels/. The generator needs SDL2, SDL2_image and LAME only,
# so it builds and runs while the game's core library does not.

# A cross build runs the build machine's generator (cmake/HostTools.cmake) instead.
if(NOT CMAKE_CROSSCOMPILING)
  find_path(QI_LAME_INCLUDE_DIR lame/lame.h REQUIRED)
  find_library(QI_LAME_LIBRARY mp3lame REQUIRED)

  set(QI_LEVELGEN_DIR ${CMAKE_SOURCE_DIR}/tools/levelgen)
  set(QI_LEVELGEN_LIB_SOURCES
    ${QI_LEVELGEN_DIR}/Synth.cpp
    ${QI_LEVELGEN_DIR}/Mix.cpp
    ${QI_LEVELGEN_DIR}/Recipe.cpp
    ${QI_LEVELGEN_DIR}/Score.cpp
    ${QI_LEVELGEN_DIR}/Picture.cpp)

  function(qi_levelgen_library lib)
    add_library(${lib} STATIC ${QI_LEVELGEN_LIB_SOURCES})
    target_include_directories(${lib} PUBLIC ${QI_LEVELGEN_DIR} ${QI_LAME_INCLUDE_DIR})
    target_link_libraries(${lib} PUBLIC SDL2::SDL2 SDL2_image::SDL2_image ${QI_LAME_LIBRARY})
  endfunction()
  qi_levelgen_library(qi_levelgen_lib)

  add_executable(qi_levelgen ${QI_LEVELGEN_DIR}/Main.cpp)
  target_link_libraries(qi_levelgen PRIVATE qi_levelgen_lib)
  set_target_properties(qi_levelgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endif()

set(QI_LEVEL_PICTURES AlienBug1.png AlienBug2.png AlienBug3.png 5000.png background.png)
set(QI_EFFECTS fire.wav explosion.wav fail.wav win.wav alien.wav collect.wav)
set(QI_LEVEL_OUTPUTS)

# Every numbered folder in levels/ is a pack; a new folder is picked up on the next build.
file(GLOB QI_LEVEL_SOURCE_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/levels/*)
foreach(dir ${QI_LEVEL_SOURCE_DIRS})
  get_filename_component(pack ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR NOT pack MATCHES "^[0-9]+$")
    continue()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.svg ${dir}/*.txt)
  set(out ${QI_RUNTIME_DIR}/Levels/${pack})
  list(TRANSFORM QI_LEVEL_PICTURES PREPEND ${out}/ OUTPUT_VARIABLE pictures)
  list(TRANSFORM QI_EFFECTS PREPEND ${out}/Audio/ OUTPUT_VARIABLE audio)
  list(APPEND audio ${out}/Audio/music.mp3)
  add_custom_command(
    OUTPUT ${pictures} ${audio}
    COMMAND qi_levelgen pack ${dir} ${out}
    DEPENDS qi_levelgen ${sources}
    COMMENT "Generating level pack ${pack}"
    VERBATIM)
  list(APPEND QI_LEVEL_OUTPUTS ${pictures} ${audio})
  install(FILES ${pictures} DESTINATION ${QI_DATA_INSTALL_DIR}/Levels/${pack})
  install(FILES ${audio} DESTINATION ${QI_DATA_INSTALL_DIR}/Levels/${pack}/Audio)
endforeach()

file(GLOB QI_MENU_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/levels/menu/*.txt)
list(TRANSFORM QI_EFFECTS PREPEND ${QI_RUNTIME_DIR}/ OUTPUT_VARIABLE QI_MENU_OUTPUTS)
list(APPEND QI_MENU_OUTPUTS ${QI_RUNTIME_DIR}/music.wav)
add_custom_command(
  OUTPUT ${QI_MENU_OUTPUTS}
  COMMAND qi_levelgen menu ${CMAKE_SOURCE_DIR}/levels/menu ${QI_RUNTIME_DIR}
  DEPENDS qi_levelgen ${QI_MENU_SOURCES}
  COMMENT "Generating menu music and fallback sounds"
  VERBATIM)
list(APPEND QI_LEVEL_OUTPUTS ${QI_MENU_OUTPUTS})
install(FILES ${QI_MENU_OUTPUTS} DESTINATION ${QI_DATA_INSTALL_DIR})

add_custom_target(qi_levels ALL DEPENDS ${QI_LEVEL_OUTPUTS})

# The asset tests check the generated files and the generator's own pieces; they are defined
# after this file is read, hence the deferred call. The sanitizer variant links an instrumented
# copy of the generator, so it checks that code too.
if(QI_TESTS AND QI_SANITIZER_TESTS AND NOT CMAKE_CROSSCOMPILING)
  qi_levelgen_library(qi_levelgen_lib_san)
  target_compile_options(qi_levelgen_lib_san PUBLIC ${QI_SAN_FLAGS} PRIVATE ${QI_SAN_OPTIMISE})
  target_link_options(qi_levelgen_lib_san PUBLIC ${QI_SAN_FLAGS})
endif()
function(qi_levels_wire_tests)
  foreach(suffix "" "_san")
    if(TARGET tests_assets${suffix})
      target_link_libraries(tests_assets${suffix} PRIVATE qi_levelgen_lib${suffix})
      add_dependencies(tests_assets${suffix} qi_levels)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL qi_levels_wire_tests)
