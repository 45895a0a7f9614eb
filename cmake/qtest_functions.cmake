# Writes OUT for CTest: one test per test function of the built QtTest executable EXE, named
# NAME.<function>, with the limit TIMEOUT, the environment ENV (its entries split by "|") and the
# working folder DIR. Run after each build of EXE by sorvan_add_qtest(... SLOT_BY_SLOT).
string(REPLACE "|" ";" env "${ENV}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${EXE} -functions
  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} -functions failed (${result}): ${errors}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
if(NOT functions)
  message(FATAL_ERROR "${EXE} -functions listed no test function: ${listing}")
endif()
set(content "")
foreach(call IN LISTS functions)
  string(REPLACE "()" "" function "${call}")
  set(test "${NAME}.${function}")
  string(APPEND content
    "add_test([=[${test}]=] [==[${EXE}]==] [=[${function}]=])\n"
    "set_tests_properties([=[${test}]=] PROPERTIES TIMEOUT ${TIMEOUT}\n"
    "  WORKING_DIRECTORY [==[${DIR}]==] ENVIRONMENT [==[${env}]==])\n")
endforeach()
file(WRITE "${OUT}" "${content}")
