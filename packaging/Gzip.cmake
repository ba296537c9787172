# Compresses a file as Debian packages want it, with gzip -9n: no file name
# and no time stamp go into the result, so every build gives the same bytes.
#   cmake -DGZIP=gzip -DIN=... -DOUT=... -P Gzip.cmake
execute_process(COMMAND "${GZIP}" -9nc INPUT_FILE "${IN}" OUTPUT_FILE "${OUT}.part" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}.part")
  message(FATAL_ERROR "gzip failed on ${IN}: ${result}")
endif()
file(RENAME "${OUT}.part" "${OUT}")
