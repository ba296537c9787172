# Builds the Debian package of the build into a fresh folder, as
# scripts/package.sh does, for the package tests to read.
#   cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DOUT=... -P BuildPackage.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${OUT}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed (${result}):\n${out}${err}")
endif()
