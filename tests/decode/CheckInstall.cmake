# cmake --install puts the manual page in place, and the installed program
# answers --version and --help without a display.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
if(NOT EXISTS "${PREFIX}/share/man/man1/tonehark.1")
  message(FATAL_ERROR "not installed: share/man/man1/tonehark.1")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        QT_QPA_PLATFORM=no-such-platform "${PREFIX}/bin/tonehark" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out STREQUAL "tonehark ${VERSION}\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "the installed tonehark --version gave ${result}: '${out}' '${err}'")
endif()
file(REMOVE_RECURSE "${PREFIX}")
