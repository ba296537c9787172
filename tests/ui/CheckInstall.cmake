# Installs the build into a fresh folder and checks that the program, its
# desktop entry and its icons land in the usual places.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(path IN ITEMS bin/tonehark share/applications/tonehark.desktop
                      share/icons/hicolor/48x48/apps/tonehark.png
                      share/icons/hicolor/256x256/apps/tonehark.png)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${PREFIX}/bin" OR IS_DIRECTORY "${PREFIX}/bin/tonehark")
  message(FATAL_ERROR "bin/tonehark is not a program")
endif()

file(STRINGS "${PREFIX}/share/applications/tonehark.desktop" entry)
foreach(line IN ITEMS "[Desktop Entry]" "Type=Application" "Name=Tonehark" "Exec=tonehark" "Icon=tonehark")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks the line ${line}")
  endif()
endforeach()

file(READ "${PREFIX}/share/icons/hicolor/48x48/apps/tonehark.png" header LIMIT 8 HEX)
if(NOT header STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "the 48x48 icon is not a PNG file")
endif()
file(REMOVE_RECURSE "${PREFIX}")
