# Helpers shared by every folder.

# Links SDL2 when it was found, and tells the code so.
function(_qx_use_sdl name)
  if(QX_HAVE_SDL2)
    target_link_libraries(${name} PRIVATE SDL2::SDL2)
    target_compile_definitions(${name} PRIVATE QX_HAVE_SDL2=1)
  endif()
endfunction()

# qx_library(NAME SOURCES... [DEPS libs...] [SDL])
# A static library whose headers are included by their path from the project root
# ("engine/core/mem.h"). SDL links SDL2 when it was found and defines QX_HAVE_SDL2.
function(qx_library name)
  cmake_parse_arguments(A "SDL" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_SDL)
    _qx_use_sdl(${name})
  endif()
endfunction()

# qx_executable(NAME SOURCES... [DEPS libs...] [SDL])
function(qx_executable name)
  cmake_parse_arguments(A "SDL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  endif()
  if(A_SDL)
    _qx_use_sdl(${name})
  endif()
endfunction()

# qx_guard_layers(TARGET): every compile of TARGET's sources is judged, once the compiler has read
# them, by what may include what (cmake/qx_layer_guard.sh): a wrong include fails the build however
# it is spelled. The launcher already set (ccache) runs the compiler.
function(qx_guard_layers target)
  foreach(lang C CXX)
    get_target_property(launcher ${target} ${lang}_COMPILER_LAUNCHER)
    if(NOT launcher)
      set(launcher "")
    endif()
    set_property(TARGET ${target} PROPERTY ${lang}_COMPILER_LAUNCHER
                 sh ${CMAKE_SOURCE_DIR}/cmake/qx_layer_guard.sh ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR} -- ${launcher})
  endforeach()
endfunction()

# Time limits of a test case (seconds), kept at least three times what a case takes on a loaded
# two-core machine under the sanitizers: a unit case, and a run of whole programs (label program).
set(QX_UNIT_TIMEOUT 120 CACHE STRING "time limit of a unit test case (s)")
set(QX_PROGRAM_TIMEOUT 600 CACHE STRING "time limit of a test case that runs whole programs (s)")

# The optimisation of the test programs' own sources (the libraries and programs they test keep the
# build type's): under the sanitizers a test file takes three times as long to compile at -O2, and
# the time a test takes is spent in the libraries and programs.
set(QX_TEST_OPTIMIZE -Og CACHE STRING "optimisation flag of the test sources")

# The demo data tree, generated once per test run by a CTest fixture: the cases that need one copy
# it (tests/support/demo_tree.h) instead of each running mkdata. The stamp is written after the
# tree's last file: without it the tree is being written, or its writing was stopped.
set(QX_DEMO_TREE ${CMAKE_BINARY_DIR}/testwork/demo-tree)
set(QX_DEMO_TREE_STAMP ${QX_DEMO_TREE}/.mkdata-stamp)

# A suite's tests run in an order shuffled by this seed (GoogleTest prints it at the start of the
# output): a test that only passes after another one fails here, and the same seed replays the
# failing order (--gtest_shuffle --gtest_random_seed=SEED). 0 takes a new seed every run.
set(QX_TEST_SEED 7 CACHE STRING "seed of the order of a unit test suite's tests (0: a new one each run)")

# _qx_test_suites(NAME WORK props...): each test suite of the unit test program NAME becomes one
# CTest case, SHORT/SUITE (SHORT is NAME without "test_"), running the suite's tests in one
# process in WORK, shuffled by QX_TEST_SEED; the suites are listed from the program once it is
# built.
function(_qx_test_suites name work)
  set(text "")
  foreach(p ${ARGN})
    string(APPEND text " [=[${p}]=]")
  endforeach()
  string(REGEX REPLACE "^test_" "" short ${name})
  set(in ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_in.cmake)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(GENERATE OUTPUT ${in} CONTENT
       "set(exe [==[$<TARGET_FILE:${name}>]==])\nset(name [==[${short}]==])\nset(work [==[${work}]==])\nset(seed [==[${QX_TEST_SEED}]==])\nset(props [==[${text}]==])\n")
  add_custom_command(TARGET ${name} POST_BUILD BYPRODUCTS ${out} VERBATIM
                     COMMAND ${CMAKE_COMMAND} -D IN=${in} -D OUT=${out} -P ${CMAKE_SOURCE_DIR}/cmake/qx_test_suites.cmake)
  file(WRITE ${include} "if(EXISTS [==[${out}]==])\n  include([==[${out}]==])\nelse()\n  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# qx_test(NAME SOURCES... [DEPS libs...] [RUNS programs...] [PROGRAM] [SDL] [PROPERTIES key value...])
# A GoogleTest executable registered with CTest. Tests run in their own scratch folder under the
# build tree so that files they write (logs, saves) never land in the sources. RUNS names the
# built programs the tests start (built with the tests; the demo tree is generated for them when
# mkdata is one). PROGRAM marks runs of whole programs: label program, their own time limit and
# one CTest case per test. Otherwise each test suite is one CTest case (label unit), its tests in
# one process: a process of a sanitizer-built test program costs more to start than most tests
# take. SDL links SDL2 when it was found and defines QX_HAVE_SDL2. PROPERTIES go to every test
# case (for instance a COST).
function(qx_test name)
  cmake_parse_arguments(A "PROGRAM;SDL" "" "SOURCES;DEPS;RUNS;PROPERTIES" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE ${QX_TEST_OPTIMIZE})
  if(A_SDL)
    _qx_use_sdl(${name})
  endif()
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  # Where the built programs are, for tests that run them (one variable: the discovery script
  # splits a list of several).
  set(props ENVIRONMENT "QX_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(A_PROGRAM)
    # A run of whole programs takes seconds to a minute: started first (CTest runs the costliest
    # first, and a fresh build has no timings yet), it ends beside the short cases, not after them.
    list(APPEND props LABELS program TIMEOUT ${QX_PROGRAM_TIMEOUT} COST 30)
  else()
    list(APPEND props LABELS unit TIMEOUT ${QX_UNIT_TIMEOUT})
  endif()
  if(A_RUNS)
    add_dependencies(${name} ${A_RUNS})
    if(mkdata IN_LIST A_RUNS)
      list(APPEND props FIXTURES_REQUIRED demo_tree)
    endif()
  endif()
  list(APPEND props ${A_PROPERTIES})
  if(A_PROGRAM)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${work} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  else()
    _qx_test_suites(${name} ${work} ${props})
  endif()
  target_compile_definitions(${name} PRIVATE QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             QX_BIN_DIR_BUILT="${CMAKE_BINARY_DIR}/bin" QX_DEMO_TREE="${QX_DEMO_TREE}"
                             QX_DEMO_TREE_STAMP="${QX_DEMO_TREE_STAMP}")
  set_property(GLOBAL APPEND PROPERTY QX_TEST_TARGETS ${name})
endfunction()

# qx_benchmark(NAME SOURCES... [DEPS libs...])
# Google Benchmark programs; built in Release only, never run by CTest.
function(qx_benchmark name)
  if(NOT QX_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# qx_test_folder(NAME [DEPS libs...] [RUNS programs...] [PROGRAM] [SDL] [PROPERTIES key value...])
# The folder's tests as one executable NAME: every *_test.cpp (so that a test added to the folder
# needs no edit here). Files named *_run_test.cpp run whole programs: they go to NAME_run, labelled
# program. PROGRAM says the whole folder runs programs.
function(qx_test_folder name)
  cmake_parse_arguments(A "PROGRAM;SDL" "" "DEPS;RUNS;PROPERTIES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(units "")
  set(runs "")
  foreach(t ${tests})
    get_filename_component(file ${t} NAME)
    if(A_PROGRAM OR file MATCHES "_run_test\\.cpp$")
      list(APPEND runs ${t})
    else()
      list(APPEND units ${t})
    endif()
  endforeach()
  set(common "")
  if(A_SDL)
    set(common SDL)
  endif()
  list(APPEND common DEPS ${A_DEPS} RUNS ${A_RUNS} PROPERTIES ${A_PROPERTIES})
  if(units)
    qx_test(${name} SOURCES ${units} ${common})
  endif()
  if(runs)
    if(units)
      set(name ${name}_run)
    endif()
    qx_test(${name} SOURCES ${runs} PROGRAM ${common})
  endif()
endfunction()

# The libraries TARGET links, its own and theirs, in LIBS_OUT.
function(_qx_linked target libs_out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      if(NOT libs)
        continue()
      endif()
      foreach(l ${libs})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
        if(TARGET ${l} AND NOT l IN_LIST seen)
          list(APPEND seen ${l})
          list(APPEND todo ${l})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${libs_out} ${seen} PARENT_SCOPE)
endfunction()

# qx_test_targets(): after every folder, the target all_tests builds the test programs, what they
# run and the archives the state table's check reads, and nothing else; the fixture that generates
# the demo tree. Every test program gets the check that each test gives back what it changed
# (tests/support/state_check.h), watching the globals of each layer it links.
function(qx_test_targets)
  get_property(targets GLOBAL PROPERTY QX_TEST_TARGETS)
  get_property(state_libraries GLOBAL PROPERTY QX_STATE_LIBRARIES)
  foreach(t ${targets})
    target_link_libraries(${t} PRIVATE qxtest_state_check)
    _qx_linked(${t} linked)
    foreach(layer platform_host quarn skidora_game)
      if(layer IN_LIST linked)
        target_link_libraries(${t} PRIVATE qxtest_watch_${layer})
      endif()
    endforeach()
  endforeach()
  add_custom_target(all_tests DEPENDS ${targets} ${state_libraries})
  if(TARGET mkdata)
    add_test(NAME demo_tree COMMAND sh -c "rm -rf '${QX_DEMO_TREE}' && '$<TARGET_FILE:mkdata>' '${QX_DEMO_TREE}' >/dev/null && echo mkdata >'${QX_DEMO_TREE_STAMP}'")
    set_tests_properties(demo_tree PROPERTIES FIXTURES_SETUP demo_tree LABELS program TIMEOUT ${QX_PROGRAM_TIMEOUT})
  endif()
endfunction()
