# Installs the build into a fresh folder and checks that the program, its
# manual page, its licence and changelog, its desktop entry, its metainfo and
# its icons land in the usual places, and that the installed program answers
# --version without a display.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(path IN ITEMS bin/tonehark libexec/tonehark/tonehark-window share/man/man1/tonehark.1.gz share/applications/tonehark.desktop
                      share/doc/tonehark/copyright share/doc/tonehark/changelog.gz
                      share/metainfo/org.tonehark.tonehark.metainfo.xml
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

execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        QT_QPA_PLATFORM=no-such-platform "${PREFIX}/bin/tonehark" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out STREQUAL "tonehark ${VERSION}\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "the installed tonehark --version gave ${result}: '${out}' '${err}'")
endif()
file(REMOVE_RECURSE "${PREFIX}")
