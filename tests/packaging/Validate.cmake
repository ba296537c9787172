# Runs a validator and fails on any complaint, hints and pedantic notes
# included: the validator must exit 0 and say nothing but that it succeeded.
#   cmake -DVALIDATOR=tool [-DOPTIONS="options..."] -DFILE=... -P Validate.cmake
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
execute_process(COMMAND "${VALIDATOR}" ${options} "${FILE}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(STRIP "${out}${err}" said)
if(NOT result EQUAL 0 OR NOT (said STREQUAL "" OR said MATCHES "^[^\n]*Validation was successful\\.$"))
  message(FATAL_ERROR "${FILE} does not validate (${result}):\n${said}")
endif()
