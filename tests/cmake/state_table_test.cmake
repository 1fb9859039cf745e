# The state-table check on small trees: cmake -D CHECK=<qx_state_table.cmake> -D WORK=<folder> -P
# state_table_test.cmake. A tree whose table names each mutable global in its header's row passes,
# whatever the spelling of the declarations (arrays, templates, several names, a declaration over
# two lines, pointers to const, function pointers); a global the table misses, one named under
# another header, and a name no header declares fail with the header's or the table's line. Const
# objects, functions, extern "C" and commented-out declarations are not globals to name.
if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -D CHECK=<qx_state_table.cmake> -D WORK=<folder> -P state_table_test.cmake")
endif()

set(header_text [=[
// fixture
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> keys[256];     // 6
extern int32_t columns, rows;              // 7
extern const uint8_t* shade;               // 8: the pointer can be set
extern const int limit;                    // a constant
extern int* const fixed;                   // a constant pointer
extern const char* const caption;          // both constant
extern void (*hook)(int);                  // 12: a function pointer
int helper(int x);
extern int declaredFunction(int x);
extern "C" int cEntry(void);
// extern int commentedOut;
extern std::pair<int,
                 int>
    spread;                                // 17, over three lines
extern const int k1, *k2;                  // 20: k2 points to constants, itself mutable
]=])
set(local_text "#pragma once\nextern int shared;  // 2\n")
set(rows_ok [=[
| header | globals | owner | written by |
|---|---|---|---|
| engine/mod/mod.h | `keys`, `columns`, `rows`, `shade` | mod | mod |
| engine/mod/mod.h | `hook`, `spread`, `k2` | mod | mod |
| platform/pf/pf_local.h | `shared` | pf | pf |
]=])

set(failed 0)
set(n 0)
# case(LABEL ROWS EXPECT...): the check on a tree of the two headers whose docs/architecture.md has
# the table ROWS; it must pass when no EXPECT is given, else fail saying every EXPECT.
function(case label rows)
  math(EXPR n "${n} + 1")
  set(n ${n} PARENT_SCOPE)
  set(root "${WORK}/tree${n}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/engine/mod/mod.h" "${header_text}")
  file(WRITE "${root}/platform/pf/pf_local.h" "${local_text}")
  file(WRITE "${root}/game/state/other.h" "extern int gameGlobal;\n")
  file(WRITE "${root}/docs/architecture.md" "# Architecture\n\nText.\n\n${rows}\nAfter.\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -D ROOT=${root} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  set(bad "")
  if(NOT ARGN)
    if(NOT status EQUAL 0)
      set(bad "refused a complete table")
    elseif(NOT said MATCHES "all 8 mutable globals")
      set(bad "did not count the eight globals")
    endif()
  elseif(status EQUAL 0)
    set(bad "passed; expected: ${ARGN}")
  else()
    foreach(e IN LISTS ARGN)
      string(FIND "${said}" "${e}" at)
      if(at LESS 0)
        string(APPEND bad "expected: ${e}\n")
      endif()
    endforeach()
  endif()
  if(bad)
    message("FAILED ${label}: ${bad}\n${said}")
    math(EXPR failed "${failed} + 1")
    set(failed ${failed} PARENT_SCOPE)
  endif()
endfunction()

case("a complete table" "${rows_ok}")
string(REPLACE "`keys`, " "" missing "${rows_ok}")
case("a missing array of atomics" "${missing}"
     "engine/mod/mod.h:6: error: the mutable global `keys` is not in the state table")
string(REPLACE ", `rows`" "" missing "${rows_ok}")
case("the second name of a declaration" "${missing}" "engine/mod/mod.h:7: error: the mutable global `rows`")
string(REPLACE ", `spread`" "" missing "${rows_ok}")
case("a declaration over three lines" "${missing}" "engine/mod/mod.h:17: error: the mutable global `spread`")
string(REPLACE "`hook`, " "" missing "${rows_ok}")
case("a function pointer" "${missing}" "engine/mod/mod.h:12: error: the mutable global `hook`")
string(REPLACE ", `k2`" "" missing "${rows_ok}")
case("a pointer to constants after a constant" "${missing}" "engine/mod/mod.h:20: error: the mutable global `k2`")
string(REPLACE "| platform/pf/pf_local.h | `shared` | pf | pf |\n" "" missing "${rows_ok}")
case("a private header's global" "${missing}" "platform/pf/pf_local.h:2: error: the mutable global `shared`")
string(REPLACE "platform/pf/pf_local.h" "engine/mod/mod.h" moved "${rows_ok}")
case("a global under another header's row" "${moved}"
     "platform/pf/pf_local.h:2: error: the mutable global `shared`"
     "docs/architecture.md:9: error: the state table names `shared` under engine/mod/mod.h")
foreach(name limit fixed caption helper declaredFunction cEntry commentedOut gameGlobal)
  string(REPLACE "`shade` |" "`shade`, `${name}` |" extra "${rows_ok}")
  case("${name} is no mutable global of engine/ or platform/" "${extra}"
       "docs/architecture.md:7: error: the state table names `${name}` under engine/mod/mod.h, which declares no such mutable global")
endforeach()
case("no table" "| header | globals |\n|---|---|\n" "no state table")

if(failed)
  message(FATAL_ERROR "${failed} of ${n} cases failed")
endif()
message(STATUS "state table check: ${n} cases")
