# Writes the German locale of the C library (de_DE.UTF-8, with its decimal comma) into OUT, for
# the test runs under LC_ALL=de_DE.UTF-8 (they set LOCPATH to OUT). Without localedef or the
# locale sources (Debian's package "locales") it writes nothing: the C library then stays in the
# C locale, as on a machine without German, and the checks that need the comma say they skipped.
if(EXISTS "${OUT}/de_DE.UTF-8/LC_NUMERIC")
  return()
endif()
find_program(LOCALEDEF localedef)
if(NOT LOCALEDEF)
  message(STATUS "No localedef: the German C locale is not written.")
  return()
endif()
# Written beside and moved in at once: two test runs may make it at the same time.
string(RANDOM LENGTH 8 part)
set(partial "${OUT}/de_DE.UTF-8.${part}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND ${LOCALEDEF} -i de_DE -f UTF-8 "${partial}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXISTS "${partial}/LC_NUMERIC")
  file(RENAME "${partial}" "${OUT}/de_DE.UTF-8" RESULT rename)
  file(REMOVE_RECURSE "${partial}")
else()
  file(REMOVE_RECURSE "${partial}")
  message(STATUS "localedef gave ${result}; the German C locale is not written: ${output}")
endif()
