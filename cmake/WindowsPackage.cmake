# Run at build time (cmake -P) by the Windows build: lays out the folder a Windows player unpacks,
# zips it, and writes the installer's lists of files to install and to remove.
#   -DSTAGE=folder to fill   -DRUNTIME=the build's runnable layout   -DEXE=the program
#   -DCOMPANION=its console companion (the .com beside it)
#   -DDOCS="README.txt;LICENSE.txt" (made beforehand)   -DZIP=zip file   -DNSH=folder for the lists
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${EXE} ${COMPANION} ${DOCS} DESTINATION ${STAGE})
file(GLOB sounds ${RUNTIME}/*.wav)
file(COPY ${sounds} DESTINATION ${STAGE})
file(COPY ${RUNTIME}/Levels DESTINATION ${STAGE})

file(GLOB_RECURSE files RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
get_filename_component(top ${STAGE} NAME)
get_filename_component(parent ${STAGE} DIRECTORY)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${top}
                WORKING_DIRECTORY ${parent} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot write ${ZIP}")
endif()

# The uninstaller removes exactly what was installed, so a level pack or file the player added to
# the game's folder stays.
set(install "")
set(remove "")
set(dirs "")
foreach(f ${files})
  string(REPLACE "/" "\\" win "${f}")
  get_filename_component(d "${f}" DIRECTORY)
  string(REPLACE "/" "\\" windir "${d}")
  # File keeps the name and writes into the folder SetOutPath made.
  string(APPEND install "SetOutPath \"$INSTDIR\\${windir}\"\nFile \"${STAGE}/${f}\"\n")
  string(APPEND remove "Delete \"$INSTDIR\\${win}\"\n")
  while(d)
    list(APPEND dirs "${d}")
    get_filename_component(d "${d}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES dirs)
list(SORT dirs ORDER DESCENDING)  # deepest first, so each folder is empty when its turn comes
foreach(d ${dirs})
  string(REPLACE "/" "\\" win "${d}")
  string(APPEND remove "RMDir \"$INSTDIR\\${win}\"\n")
endforeach()
set(bytes 0)
foreach(f ${files})
  file(SIZE ${STAGE}/${f} size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kb "(${bytes} + 1023) / 1024")
file(WRITE ${NSH}/defines.nsh "!define INSTALLED_KB ${kb}\n")
file(WRITE ${NSH}/install-files.nsh "${install}")
file(WRITE ${NSH}/remove-files.nsh "${remove}")
