# In a cross build the build-time tools (the picture rasteriser, the embedder, the level
# generator) are built for the build machine by a native build of this same tree in host/, and
# stand in here as imported programs under their usual target names.
include(ExternalProject)
set(QI_HOST_DIR ${CMAKE_BINARY_DIR}/host)
set(QI_HOST_TOOLS qi_embed qi_artgen qi_icopack tools/qi_levelgen)
list(TRANSFORM QI_HOST_TOOLS PREPEND ${QI_HOST_DIR}/ OUTPUT_VARIABLE QI_HOST_TOOL_FILES)
ExternalProject_Add(qi_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${QI_HOST_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DQI_TESTS=OFF -DQI_BENCHMARKS=OFF -DQI_LEVELS=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${QI_HOST_DIR} --target qi_embed qi_artgen qi_icopack qi_levelgen
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${QI_HOST_TOOL_FILES}
  USES_TERMINAL_BUILD ON)
foreach(tool ${QI_HOST_TOOLS})
  get_filename_component(name ${tool} NAME)
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${QI_HOST_DIR}/${tool})
endforeach()
