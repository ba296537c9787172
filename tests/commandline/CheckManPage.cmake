# The manual page: well-formed roff without warnings, of the program's
# version, and naming every option that the program's --help lists.
#   cmake -DPROGRAM=... -DMANPAGE=... -DVERSION=... -P CheckManPage.cmake
execute_process(COMMAND groff -man -ww -z -Tutf8 "${MANPAGE}"
                RESULT_VARIABLE result ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff finds fault with the manual page (${result}):\n${warnings}")
endif()

file(READ "${MANPAGE}" page)
if(NOT page MATCHES "^\\.TH TONEHARK 1 \"[^\"]*\" \"Tonehark ${VERSION}\"")
  message(FATAL_ERROR "the manual page's title line does not name version ${VERSION}")
endif()
foreach(section IN ITEMS "NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "EXIT STATUS" "EXAMPLES")
  string(FIND "${page}" "\n.SH ${section}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page has no section ${section}")
  endif()
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=no-such-platform "${PROGRAM}" --help
                RESULT_VARIABLE result OUTPUT_VARIABLE help)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tonehark --help failed: ${result}")
endif()
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
if(options STREQUAL "")
  message(FATAL_ERROR "tonehark --help lists no options:\n${help}")
endif()
# The options are described in the section OPTIONS.
string(FIND "${page}" "\n.SH OPTIONS\n" start)
string(LENGTH "\n.SH OPTIONS\n" heading)
math(EXPR start "${start} + ${heading}")
string(SUBSTRING "${page}" ${start} -1 optionsSection)
string(FIND "${optionsSection}" "\n.SH " end)
string(SUBSTRING "${optionsSection}" 0 ${end} optionsSection)
foreach(option IN LISTS options)
  string(REPLACE "-" "\\-" escaped "${option}")
  string(FIND "${optionsSection}" "${escaped}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page's OPTIONS do not describe ${option}")
  endif()
endforeach()
