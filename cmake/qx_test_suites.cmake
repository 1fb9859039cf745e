# Run after a unit test program is built (cmake -D IN=... -D OUT=... -P): lists the program's
# tests and registers each test suite as one CTest case, NAME/SUITE, that runs the suite's tests
# in one process, in the order the seed shuffles them. IN sets exe, name, work, seed and props
# (the cases' properties, CMake text).
include("${IN}")
execute_process(COMMAND "${exe}" --gtest_list_tests WORKING_DIRECTORY "${work}" TIMEOUT 60
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${exe} --gtest_list_tests failed (${status}):\n${listed}${errors}")
endif()
# A suite's line starts in the first column and ends its name with a dot (a typed suite adds a
# comment after it); its tests follow, indented.
string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." lines "${listed}")
set(script "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" suite)
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  string(APPEND script "add_test([==[${name}/${suite}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==] --gtest_shuffle [==[--gtest_random_seed=${seed}]==])\n"
         "set_tests_properties([==[${name}/${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${work}]==] ${props})\n")
endforeach()
file(WRITE "${OUT}" "${script}")
