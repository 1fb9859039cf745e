# The layer guard's judgement of one compile (cmake/qx_layer_guard.sh runs it after the compiler):
#   cmake -D ROOT=<source tree> -D BUILD=<build tree> -D SOURCE=<source> -D DEPFILE=<its -MF> -P ...
# Prints one line for every file of the tree the compiler read that the source's folder may not
# include, nothing when it keeps the rules. A generated source under BUILD belongs to the folder its
# path mirrors; headers generated under BUILD are not judged.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/qx_layers.cmake)
get_filename_component(root "${ROOT}" REALPATH)
get_filename_component(build "${BUILD}" REALPATH)

# path_in(PATH OUT): PATH (absolute or from the working folder) from the root of the source tree,
# or "" when it is outside the tree or under the build tree. GENERATED takes a path under the build
# tree from the build tree's root instead.
function(path_in path out)
  cmake_parse_arguments(A "GENERATED" "" "" ${ARGN})
  set(${out} "" PARENT_SCOPE)
  get_filename_component(real "${path}" REALPATH)
  file(RELATIVE_PATH in_build "${build}" "${real}")
  if(NOT in_build MATCHES "^\\.\\./")
    if(A_GENERATED)
      set(${out} "${in_build}" PARENT_SCOPE)
    endif()
    return()
  endif()
  file(RELATIVE_PATH in_root "${root}" "${real}")
  if(NOT in_root MATCHES "^\\.\\./")
    set(${out} "${in_root}" PARENT_SCOPE)
  endif()
endfunction()

path_in("${SOURCE}" source GENERATED)
qx_unit_of("${source}" area sub)
if(NOT area IN_LIST QX_PRODUCT_AREAS)
  return()
endif()
qx_read_layers("${ROOT}")

# The dependency file: "object: source header header ...", continued with backslashes, spaces in
# names escaped.
file(READ "${DEPFILE}" deps)
string(ASCII 1 space)
string(REPLACE "\\\n" " " deps "${deps}")
string(REPLACE "\\ " "${space}" deps "${deps}")
string(REPLACE ";" "\\;" deps "${deps}")
string(REGEX MATCHALL "[^ \t\r\n]+" deps "${deps}")
set(said "")
foreach(dep IN LISTS deps)
  if(dep MATCHES ":$")
    continue()  # the object, or a header's phony target
  endif()
  string(REPLACE "${space}" " " dep "${dep}")
  # Only what may be in the tree is looked at closely: the system headers are most of the list.
  if(IS_ABSOLUTE "${dep}")
    string(FIND "${dep}" "${ROOT}/" as_given)
    string(FIND "${dep}" "${root}/" as_real)
    if(NOT as_given EQUAL 0 AND NOT as_real EQUAL 0)
      continue()
    endif()
  endif()
  path_in("${dep}" target)
  if(target)
    qx_rule_broken("${source}" "${target}" "" why)
    if(why)
      string(APPEND said "${source}: error: ${why}\n")
    endif()
  endif()
endforeach()
if(said)
  message("${said}the layer guard judges what the compiler read; cmake -D ROOT=${ROOT} -P ${CMAKE_CURRENT_LIST_DIR}/qx_layer_rules.cmake shows the line of each include")
endif()
