cmake_minimum_required(VERSION 3.25)
# Fails unless building TARGET in the Ninja build folder BUILD_DIR also builds each file of
# FILES (absolute paths): the shared libraries the program opens by name at run time, which no
# link step would otherwise ask for.
# Script mode starts with old policies; IN_LIST needs this one.
cmake_policy(SET CMP0057 NEW)

execute_process(
  COMMAND ${NINJA} -C ${BUILD_DIR} -t inputs ${TARGET}
  OUTPUT_VARIABLE inputs
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja -t inputs ${TARGET} failed (${status})")
endif()
string(REPLACE "\n" ";" inputs "${inputs}")
foreach(file IN LISTS FILES)
  file(RELATIVE_PATH relative ${BUILD_DIR} ${file})
  if(NOT relative IN_LIST inputs AND NOT file IN_LIST inputs)
    message(FATAL_ERROR "building ${TARGET} does not build ${relative}, which it loads at run time")
  endif()
endforeach()
