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

# qx_test(NAME SOURCES... [DEPS libs...] [PROPERTIES key value...])
# A GoogleTest executable registered with CTest. Tests run in their own scratch folder under the
# build tree so that files they write (logs, saves) never land in the sources. PROPERTIES go to
# every test case found (for instance a RESOURCE_LOCK).
function(qx_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  # Where the built programs are, for tests that run them (one variable: the discovery script
  # splits a list of several).
  gtest_discover_tests(${name} WORKING_DIRECTORY ${work} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QX_BIN_DIR=${CMAKE_BINARY_DIR}/bin" ${A_PROPERTIES})
  target_compile_definitions(${name} PRIVATE QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             QX_BIN_DIR_BUILT="${CMAKE_BINARY_DIR}/bin")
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

# qx_test_folder(PREFIX DEPS libs...)
# One test executable per *_test.cpp of the current folder (PREFIX_<stem>), so that several people
# can add tests to one folder without sharing a list.
function(qx_test_folder prefix)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    qx_test(${prefix}_${stem} SOURCES ${t} DEPS ${A_DEPS})
  endforeach()
endfunction()
