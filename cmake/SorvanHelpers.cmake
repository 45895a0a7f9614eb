# Where the fixture sorvan_test_locales (testing/) writes the locales some test runs need.
set(SORVAN_TEST_LOCALES ${CMAKE_BINARY_DIR}/test-locales)
set(SORVAN_QTEST_FUNCTIONS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/qtest_functions.cmake)
# What every Qt test runs with: the offscreen platform and a private runtime folder.
set(SORVAN_QT_TEST_ENV "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime")

# sorvan_add_gtest(<name> SOURCES ... LIBS ... [ENV ...] [TIMEOUT s])
# One GoogleTest executable registered with CTest, test by test, linked with the test support.
# The default limit of 120 s fits a test of up to about 15 s alone at four times the cores (where
# it takes four times as long), twice over; a longer test is split or sets its own.
function(sorvan_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} sorvan_testing GTest::gtest GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The environment goes in through `cmake -E env` as the test's launcher:
  # gtest_discover_tests flattens a list-valued ENVIRONMENT property.
  if(ARG_ENV)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${ARG_ENV}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# sorvan_add_qtest(<name> SOURCES ... LIBS ... [ENV ...] [TIMEOUT s] [SLOT_BY_SLOT])
# One QtTest executable on the offscreen platform, linked with the test support. SLOT_BY_SLOT
# registers each of its test functions as a test of its own, <name>.<function>, for a long
# executable whose functions each stand alone; they are listed by the built executable itself.
function(sorvan_add_qtest name)
  cmake_parse_arguments(ARG "SLOT_BY_SLOT" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} sorvan_testing Qt6::Test)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(env "${SORVAN_QT_TEST_ENV};${ARG_ENV}")
  if(NOT ARG_SLOT_BY_SLOT)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
    return()
  endif()
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${name}_functions.cmake")
  string(REPLACE ";" "|" env_arg "${env}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DNAME=${name} -DOUT=${listed}
            -DTIMEOUT=${ARG_TIMEOUT} -DDIR=${CMAKE_CURRENT_BINARY_DIR} "-DENV=${env_arg}"
            -P ${SORVAN_QTEST_FUNCTIONS_SCRIPT}
    VERBATIM)
  set(loader "${CMAKE_CURRENT_BINARY_DIR}/${name}_functions_loader.cmake")
  file(WRITE ${loader} "if(EXISTS \"${listed}\")\n  include(\"${listed}\")\nelse()\n"
                       "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${loader})
endfunction()

# sorvan_add_test_run(<name> <executable> [ENV ...] [TIMEOUT s])
# One more CTest run of a whole test executable (QtTest or GoogleTest) in another environment:
# a time zone, a locale. It gets the offscreen platform, as sorvan_add_qtest gives it. A run under
# LC_ALL=de_DE.UTF-8 also gets the German locale of the C library that the fixture
# sorvan_test_locales writes into the build folder, since test machines often have none.
function(sorvan_add_test_run name executable)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(env "${SORVAN_QT_TEST_ENV};${ARG_ENV}")
  add_test(NAME ${name} COMMAND ${executable})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
  if("LC_ALL=de_DE.UTF-8" IN_LIST ARG_ENV)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "LOCPATH=${SORVAN_TEST_LOCALES}")
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED sorvan_test_locales)
  endif()
endfunction()

# sorvan_add_library(<name> [SOURCES ...] [PUBLIC ...] [PRIVATE ...])
# One folder, one library: headers are included from the repository root ("app/shell/router.h").
# A library whose first sources have not landed yet is an interface target with the same public
# links, so others can link it already; listing sources turns it into a static library. Its
# tests/ folder, once it has a CMakeLists.txt, is added when tests are built.
function(sorvan_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
  if(SORVAN_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()

# sorvan_select_folders()
# From SORVAN_SUBDIRS and SORVAN_TOOLS, sets SORVAN_HAS_<FOLDER> for every top folder
# (SORVAN_HAS_LOCAL_DB, ...) and every tool (SORVAN_HAS_H5_WRITER, SORVAN_HAS_STAND_IN_SERVICE):
# whether it is part of this tree. It is the one guard for a test that needs another folder's
# target: the test is left out of a partial tree, whatever the order folders are configured in.
macro(sorvan_select_folders)
  foreach(_dir IN LISTS SORVAN_ALL_SUBDIRS)
    string(TOUPPER "${_dir}" _flag)
    if(_dir IN_LIST SORVAN_SUBDIRS AND EXISTS ${CMAKE_SOURCE_DIR}/${_dir}/CMakeLists.txt)
      set(SORVAN_HAS_${_flag} TRUE)
    else()
      set(SORVAN_HAS_${_flag} FALSE)
    endif()
  endforeach()
  foreach(_dir IN LISTS SORVAN_SUBDIRS)
    if(NOT _dir IN_LIST SORVAN_ALL_SUBDIRS)
      message(WARNING "SORVAN_SUBDIRS: unknown folder \"${_dir}\"")
    endif()
  endforeach()
  foreach(_tool IN LISTS SORVAN_ALL_TOOLS)
    string(TOUPPER "${_tool}" _flag)
    if(SORVAN_HAS_TOOLS AND _tool IN_LIST SORVAN_TOOLS
       AND EXISTS ${CMAKE_SOURCE_DIR}/tools/${_tool}/CMakeLists.txt)
      set(SORVAN_HAS_${_flag} TRUE)
    else()
      set(SORVAN_HAS_${_flag} FALSE)
    endif()
  endforeach()
endmacro()
