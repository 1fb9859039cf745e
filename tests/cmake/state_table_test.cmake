# The state-table check on small trees:
#   cmake -D CHECK=<qx_state_table.cmake> -D WORK=<folder> [-D CXX=<c++> -D AR=<ar> -D NM=<nm>]
#         -P state_table_test.cmake
# A tree whose table names each mutable global in its header's row passes, whatever the spelling of
# the declarations (arrays, templates, several names, a declaration over two lines, pointers to
# const, function pointers, inline variables, references, class statics and runtime classes, a
# .hpp); a global the table misses, one named under another header, and a name no header declares
# fail with the header's or the table's line. Const objects, functions, extern "C" and
# commented-out declarations are not globals to name. A static object of a header and an `extern`
# declaration in a source are refused; a source's own state is not looked at. With a compiler, the
# check reads archives built from small sources: a global with external linkage in a writable
# section that the table misses fails with its archive member; private and constant ones pass.
if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -D CHECK=<qx_state_table.cmake> -D WORK=<folder> [-D CXX=<c++> -D AR=<ar> -D NM=<nm>] -P state_table_test.cmake")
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
set(staged "${WORK}/staged")
file(REMOVE_RECURSE "${staged}" "${WORK}/libs")
# stage(PATH TEXT): one more file for the next case's tree.
function(stage path text)
  file(WRITE "${staged}/${path}" "${text}")
endfunction()
# archive(OUT NAME TEXT): the archive lib<NAME>.a of one source, built as the product's are
# (position-independent), its path in OUT.
function(archive out name text)
  set(dir "${WORK}/libs")
  file(WRITE "${dir}/${name}.cpp" "${text}")
  execute_process(COMMAND "${CXX}" -std=c++20 -fPIC -c "${dir}/${name}.cpp" -o "${dir}/${name}.cpp.o"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the source of lib${name}.a does not compile:\n${err}")
  endif()
  file(REMOVE "${dir}/lib${name}.a")
  execute_process(COMMAND "${AR}" qc "${dir}/lib${name}.a" "${dir}/${name}.cpp.o" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${AR} failed on lib${name}.a")
  endif()
  set(${out} "${dir}/lib${name}.a" PARENT_SCOPE)
endfunction()
# case(LABEL ROWS EXPECT...): the check on a tree of the two headers and the staged files, whose
# docs/architecture.md has the table ROWS, reading the archives of `libs` if set; it must pass when
# no EXPECT is given, counting `count` globals (8 unless set) and `symbols` archive symbols, else
# fail saying every EXPECT and not `unsaid`.
function(case label rows)
  math(EXPR n "${n} + 1")
  set(n ${n} PARENT_SCOPE)
  set(root "${WORK}/tree${n}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/engine/mod/mod.h" "${header_text}")
  file(WRITE "${root}/platform/pf/pf_local.h" "${local_text}")
  file(WRITE "${root}/game/state/other.h" "extern int gameGlobal;\n")
  file(WRITE "${root}/docs/architecture.md" "# Architecture\n\nText.\n\n${rows}\nAfter.\n")
  if(EXISTS "${staged}")
    file(COPY "${staged}/" DESTINATION "${root}")
    file(REMOVE_RECURSE "${staged}")
  endif()
  set(with_libs "")
  if(libs)
    # One archive a line, as the suite passes them: a list would not survive the command line.
    string(REPLACE ";" "\n" lines "${libs}")
    file(WRITE "${root}.libs" "${lines}\n")
    set(with_libs -D NM=${NM} -D LIBS_FILE=${root}.libs)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -D ROOT=${root} ${with_libs} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  set(bad "")
  if(NOT count)
    set(count 8)
  endif()
  if(NOT ARGN)
    if(NOT status EQUAL 0)
      set(bad "refused a complete table")
    elseif(NOT said MATCHES "all ${count} mutable globals")
      set(bad "did not count the ${count} globals")
    elseif(libs AND NOT said MATCHES "the ${symbols} their libraries define")
      set(bad "did not count the ${symbols} symbols of the archives")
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
    if(unsaid)
      string(FIND "${said}" "${unsaid}" at)
      if(at GREATER_EQUAL 0)
        string(APPEND bad "said what it should not: ${unsaid}\n")
      endif()
    endif()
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

# The other spellings of a header's global, each missed by the table, then named.
set(not_named "error: the mutable global")
set(spellings
    "engine/mod/more.h" "inline int counter = 0@" "counter" "2"
    "engine/mod/more.h" "inline std::atomic<int> ticks{0}@" "ticks" "2"
    "engine/mod/more.h" "#include \"engine/mod/mod.h\"\ninline auto& alias = columns@" "alias" "3"
    "engine/mod/more.hpp" "extern int inHpp@" "inHpp" "2"
    "platform/pf/more.h" "namespace pf {\nextern thread_local int perThread@\n}" "perThread" "3"
    "platform/pf/more.h" "struct Registry {\n  static Registry* first@\n  int member = 0@\n  static const int limit = 3@\n  static constexpr const char* name = \"r\"@\n  static int count()@\n}@" "Registry::first" "3"
    "platform/pf/more.h" "struct Outer {\n  struct Inner { static int depth@ }@\n}@" "Outer::Inner::depth" "3"
    "platform/pf/more.h" "class CThing : public CObject {\n  DECLARE_DYNAMIC(CThing)\n public:\n  int x@\n}@" "CThing::classCThing" "3")
while(spellings)
  list(POP_FRONT spellings path text name line)
  string(REPLACE "@" ";" text "${text}")  # a list's entries hold no semicolon
  stage("${path}" "#pragma once\n${text}\n")
  case("${name} in ${path}" "${rows_ok}" "${path}:${line}: ${not_named} `${name}` is not in the state table")
  stage("${path}" "#pragma once\n${text}\n")
  set(count 9)
  case("${name} named in ${path}'s row" "${rows_ok}| ${path} | `${name}` | mod | mod |\n")
  unset(count)
endwhile()

# A header's static object is a copy in every file that includes it, named or not; a constant is
# none. A source keeps its own state to itself and declares nothing `extern`.
set(copies "is a static object in a header, in an unnamed namespace or declared `static`")
stage("engine/mod/more.h" "#pragma once\nstatic int copies;\nstatic const int limit2 = 2;\nstatic constexpr const char* label = \"x\";\ninline constexpr int k3 = 3;\n")
case("a static object in a header" "${rows_ok}| engine/mod/more.h | `copies` | mod | mod |\n"
     "engine/mod/more.h:2: error: `copies` ${copies}")
stage("platform/pf/more.h" "#pragma once\nnamespace pf {\nnamespace {\nint hidden = 0;\nconst int fixedHidden = 1;\n}\n}\n")
case("an unnamed namespace in a header" "${rows_ok}" "platform/pf/more.h:4: error: `hidden` ${copies}")
stage("engine/mod/mod.cpp" "#include \"engine/mod/mod.h\"\nstatic int own;\nnamespace {\nint mine = 1;\n}\nint columns = 0, rows = 0;\nextern int declaredHere = 2;\nstruct Local { static int count; };\nint helper(int x) { static int calls; return x + own + mine + calls++; }\n")
case("a source's own state" "${rows_ok}")
stage("platform/pf/pf.cpp" "int shared = 0;\nextern int sneaky;\nnamespace pf {\nextern const char* other;\n}\n")
case("an extern declaration in a source" "${rows_ok}"
     "platform/pf/pf.cpp:2: error: `extern` declares `sneaky` in a source"
     "platform/pf/pf.cpp:4: error: `extern` declares `other` in a source")

# The archives: what the libraries hold, whatever their headers say.
if(CXX AND AR AND NM)
  archive(lib_named "named" [=[
#include <atomic>
namespace chipsim { int g_simInstance; }
int columns = 1, rows;
std::atomic<unsigned char> keys[256];
const unsigned char* shade = nullptr;
void (*hook)(int) = nullptr;
inline int counter = 0;
int* useCounter() { return &counter; }
template <class T> struct Holder { static T value; };
template <class T> T Holder<T>::value{};
int* useHolder() { return &Holder<int>::value; }
thread_local int perThread = 0;
struct Registry { static Registry* first; };
Registry* Registry::first = nullptr;
]=])
  archive(lib_private "private" [=[
static int own;
namespace { int mine = 1; }
const char* const caption = "x";
extern const int limit = 4;
extern int* const fixed = nullptr;
extern const char* const table[] = {"a", "b"};
int helper(int x) { static int calls; return x + own + mine + calls++; }
struct Shape { virtual ~Shape() = default; virtual int sides() const { return 0; } };
int sides(const Shape& s) { return s.sides(); }
Shape* makeShape() { return new Shape; }
]=])
  set(rows_lib "${rows_ok}| engine/mod/more.h | `g_simInstance`, `counter`, `Holder::value`, `perThread`, `Registry::first` | mod | mod |\n")
  set(more_h [=[
#pragma once
namespace chipsim { extern int g_simInstance; }
inline int counter = 0;
template <class T> struct Holder { static T value; };
extern thread_local int perThread;
struct Registry { static Registry* first; };
]=])
  set(libs "${lib_named};${lib_private}")
  stage("engine/mod/more.h" "${more_h}")
  set(count 13)
  set(symbols 10)
  case("every global of the archives named" "${rows_lib}")
  unset(count)
  # Globals no header declares: the header check cannot see them, the archive's names each.
  set(in_named "libnamed.a(named.cpp.o): error: the mutable global")
  case("an archive's globals no header declares" "${rows_ok}"
       "${in_named} `chipsim::g_simInstance` is defined there but not named in the state table"
       "${in_named} `counter` is defined there" "${in_named} `Holder<int>::value` is defined there"
       "${in_named} `perThread` is defined there" "${in_named} `Registry::first` is defined there")
  # One its header declares is told once, at the header's line.
  string(REPLACE "`counter`, " "" missing "${rows_lib}")
  stage("engine/mod/more.h" "${more_h}")
  set(unsaid "${in_named} `counter`")
  case("a declared global the table misses" "${missing}"
       "engine/mod/more.h:3: error: the mutable global `counter` is not in the state table")
  unset(unsaid)
  set(libs "${WORK}/libs/libabsent.a")
  case("a missing archive" "${rows_ok}" "libabsent.a: error: missing")
  unset(libs)
endif()

if(failed)
  message(FATAL_ERROR "${failed} of ${n} cases failed")
endif()
message(STATUS "state table check: ${n} cases")
