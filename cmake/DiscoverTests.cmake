# Writes the CTest registration of one test program (run after each link, in script mode): one CTest
# test per GoogleTest test, named <AREA>/<File>.<Suite>.<Test> after the source file that defines
# it, with the label and resource locks that file declares ("// label: …", "// shares: …" with
# names apart by spaces; FILES lists the program's source files, one a line).
#   cmake -D TEST_EXECUTABLE=… -D AREA=… -D FILES=… -D CTEST_FILE=… -D WORKING_DIR=… -P DiscoverTests.cmake
cmake_minimum_required(VERSION 3.25)

file(STRINGS ${FILES} sources)
foreach(src ${sources})
  get_filename_component(name ${src} NAME_WE)
  file(STRINGS ${src} label_line REGEX "^// label: " LIMIT_COUNT 1)
  set(label unit)
  if(label_line)
    string(REGEX REPLACE "^// label: *([a-z]+).*" "\\1" label "${label_line}")
  endif()
  file(STRINGS ${src} shares_line REGEX "^// shares: " LIMIT_COUNT 1)
  set(lock "")
  if(shares_line)
    string(REGEX REPLACE "^// shares: *" "" names "${shares_line}")
    string(REGEX MATCHALL "[a-z-]+" names "${names}")
    list(JOIN names "\\;" names)
    set(lock " RESOURCE_LOCK ${names}")
  endif()
  set("label_${name}" ${label})
  set("lock_${name}" "${lock}")
endforeach()
get_filename_component(listing ${CTEST_FILE} DIRECTORY)
set(listing ${listing}/listing.json)
file(REMOVE ${listing})
execute_process(
  COMMAND ${TEST_EXECUTABLE} --gtest_list_tests --gtest_output=json:${listing}
  WORKING_DIRECTORY ${WORKING_DIR}
  TIMEOUT 60
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS ${listing})
  file(REMOVE ${CTEST_FILE})
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${output}")
endif()
file(READ ${listing} json)

# A name becomes a CMake bracket argument; parameter values may hold anything but "]==]".
function(quoted text out)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

set(script "")
set(count 0)
string(JSON suites GET "${json}" testsuites)
string(JSON suiteCount LENGTH "${suites}")
math(EXPR lastSuite "${suiteCount} - 1")
foreach(s RANGE ${lastSuite})
  string(JSON suiteJson GET "${suites}" ${s})
  string(JSON suite GET "${suiteJson}" name)
  string(JSON tests GET "${suiteJson}" testsuite)
  string(JSON testCount LENGTH "${tests}")
  if(testCount EQUAL 0)
    continue()
  endif()
  math(EXPR lastTest "${testCount} - 1")
  foreach(t RANGE ${lastTest})
    string(JSON testJson GET "${tests}" ${t})
    string(JSON test GET "${testJson}" name)
    string(JSON file GET "${testJson}" file)
    get_filename_component(file ${file} NAME_WE)
    if(NOT DEFINED "label_${file}")
      message(FATAL_ERROR "${suite}.${test} of ${TEST_EXECUTABLE} is defined in ${file}, which is not a test file of ${AREA}")
    endif()
    set(label "${label_${file}}")
    set(lock "${lock_${file}}")
    # UI tests may leave screenshots: the contact sheet is made after them.
    if(label STREQUAL "ui")
      string(APPEND lock " FIXTURES_REQUIRED ui-artifacts")
    endif()

    # As GoogleTest's own registration names them: a parameterised test carries its value's
    # printed form instead of its index, a typed one its type.
    set(prettySuite "${suite}")
    set(prettyTest "${test}")
    string(JSON valueParam ERROR_VARIABLE noValue GET "${testJson}" value_param)
    if(noValue STREQUAL "NOTFOUND")
      string(REGEX REPLACE "/[0-9]+$" "/${valueParam}" prettyTest "${test}")
    endif()
    string(JSON typeParam ERROR_VARIABLE noType GET "${testJson}" type_param)
    set(typeSuffix "")
    if(noType STREQUAL "NOTFOUND")
      string(REGEX REPLACE "/.*" "" prettySuite "${suite}")
      set(typeSuffix "<${typeParam}>")
    endif()
    string(REGEX REPLACE "^DISABLED_" "" prettySuite "${prettySuite}")
    string(REGEX REPLACE "^DISABLED_" "" prettyTest "${prettyTest}")

    quoted("${AREA}/${file}.${prettySuite}.${prettyTest}${typeSuffix}" name)
    quoted("--gtest_filter=${suite}.${test}" filter)
    string(APPEND script "add_test(${name} \"${TEST_EXECUTABLE}\" ${filter} --gtest_also_run_disabled_tests)\n")
    if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
      string(APPEND script "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
    endif()
    string(APPEND script "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY \"${WORKING_DIR}\" "
                         "SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\" LABELS ${label}${lock})\n")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} holds no tests")
endif()
file(WRITE ${CTEST_FILE} "${script}")
