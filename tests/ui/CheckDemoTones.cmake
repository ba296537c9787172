# The demo's tone player writes the keys as raw 16-bit samples at 11,025 Hz:
# 100 ms of silence, then per key 100 ms of tone and 100 ms of silence.
#   cmake -DTOOL=... -DOUT=... -P CheckDemoTones.cmake
execute_process(COMMAND "${TOOL}" "5#" 100 100 OUTPUT_FILE "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the tone player failed: ${result}")
endif()
file(SIZE "${OUT}" size)
math(EXPR expected "2 * (1103 + 2 * (1103 + 1103))")
if(NOT size EQUAL expected)
  message(FATAL_ERROR "wrote ${size} bytes, expected ${expected}")
endif()
# The leading silence is zero, the first key is not.
file(READ "${OUT}" head LIMIT 16 HEX)
if(NOT head STREQUAL "00000000000000000000000000000000")
  message(FATAL_ERROR "the sequence does not start with silence: ${head}")
endif()
file(READ "${OUT}" tone OFFSET 2300 LIMIT 64 HEX)
if(tone MATCHES "^0+$")
  message(FATAL_ERROR "no tone where the first key should sound")
endif()
file(REMOVE "${OUT}")

execute_process(COMMAND "${TOOL}" 5X OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE result)
if(result EQUAL 0)
  message(FATAL_ERROR "a key that is no DTMF key was accepted")
endif()
