# The layer check and the layer guard on small trees:
#   cmake -D CHECK=<qx_layer_rules.cmake> -D WORK=<folder> -P layer_rules_test.cmake
#   cmake -D GUARD=<qx_layer_guard.sh> -D CXX=<compiler> -D WORK=<folder> -P layer_rules_test.cmake
# A tree that keeps the rules passes, and each wrong include, in every area and however it is
# spelled (from the root, relative, by absolute path, through a macro, continued over two lines),
# fails with its rule's words: in the check, also in a header no source includes; in the guard,
# through the real compiler. The check refuses an include by absolute path or macro in any case.
if(NOT WORK OR NOT (CHECK OR (GUARD AND CXX)))
  message(FATAL_ERROR "usage: cmake -D CHECK=<qx_layer_rules.cmake> -D WORK=<folder> -P layer_rules_test.cmake\n"
                      "   or: cmake -D GUARD=<qx_layer_guard.sh> -D CXX=<compiler> -D WORK=<folder> -P layer_rules_test.cmake")
endif()

# The headers every tree has, and the game's layers as game/CMakeLists.txt declares them.
set(headers platform/host/files.h platform/win32/win32.h platform/win32/user_internal.h
    platform/glide/glide.h engine/core/mem.h engine/sound/sound.h engine/sound/sound_local.h engine/startup/startup.h
    game/state/records.h game/sim/effects.h game/view/screen.h game/net/net_protocol.h
    game/frontend/menus.h game/program/race_start.h driver/common/chan.h driver/d3d/d3d.h
    tvout/lib/exports.h tvout/panel/page.h launcher/launcher.h datakit/bytes.h
    tools/common/demo_host.h)
set(layers "qx_game_layer(state DEPS quarn)\nqx_game_layer(sim DEPS game_state)\n"
    "qx_game_layer(view DEPS game_sim)\nqx_game_layer(net DEPS game_state)\n"
    "qx_game_layer(frontend DEPS game_view game_net)\nqx_game_layer(program DEPS game_frontend)\n")
set(refused_absolute "by its absolute path: the product includes by a path from the root or from the file, which holds wherever the tree is")
set(refused_macro ": the product includes by a path written out, which a reader and this check can follow")

set(failed 0)
set(n 0)

# make_tree(OUT FILE INCLUDE BEFORE [PATH TEXT]...): a new tree whose FILE reads, line by line, a
# comment, <cstdint>, BEFORE and INCLUDE (so the include is on line 4), @ROOT@ standing for the
# tree's folder; PATH TEXT pairs are more files. OUT is the tree's folder.
function(make_tree out file include before)
  math(EXPR n "${n} + 1")
  set(n ${n} PARENT_SCOPE)
  set(root "${WORK}/tree${n}")
  file(REMOVE_RECURSE "${root}")
  foreach(h IN LISTS headers)
    file(WRITE "${root}/${h}" "#pragma once\n")
  endforeach()
  file(WRITE "${root}/game/CMakeLists.txt" ${layers})
  string(REPLACE "@ROOT@" "${root}" include "${include}")
  file(WRITE "${root}/${file}" "// fixture\n#include <cstdint>\n${before}\n#include ${include}\n")
  set(more ${ARGN})
  while(more)
    list(POP_FRONT more path text)
    file(WRITE "${root}/${path}" "${text}")
  endwhile()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# expect_said(ROOT SAID STATUS LABEL EXPECT...): fails the case unless the run that said SAID with
# STATUS passed when EXPECT is empty, or failed saying every EXPECT (@ROOT@ for the tree's folder).
function(expect_said root said status label)
  set(bad "")
  if(NOT ARGN)
    if(NOT status EQUAL 0)
      set(bad "refused a tree that keeps the rules")
    endif()
  elseif(status EQUAL 0)
    set(bad "passed; expected: ${ARGN}")
  else()
    foreach(e IN LISTS ARGN)
      string(REPLACE "@ROOT@" "${root}" e "${e}")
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

# check(FILE INCLUDE [BEFORE text] [ALSO path text...] [EXPECT messages...]): the check on a tree
# whose FILE includes INCLUDE; each EXPECT is a message it must give for line 4 of FILE, none when
# the tree keeps the rules.
function(check file include)
  if(NOT CHECK)
    return()
  endif()
  cmake_parse_arguments(A "" "BEFORE" "ALSO;EXPECT" ${ARGN})
  make_tree(root "${file}" "${include}" "${A_BEFORE}" ${A_ALSO})
  set(n ${n} PARENT_SCOPE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -D "ROOT=${root}" -P "${CHECK}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(expect "")
  foreach(e IN LISTS A_EXPECT)
    list(APPEND expect "${file}:4: error: ${e}")
  endforeach()
  expect_said("${root}" "${out}${err}" "${status}" "check: ${file} including ${include}" ${expect})
  set(failed ${failed} PARENT_SCOPE)
endfunction()

# guard(FILE INCLUDE [BEFORE text] [EXPECT message]): FILE, a source, compiled through the guard;
# EXPECT is the message it must give, none when the source keeps the rules (and its object stays).
function(guard file include)
  if(NOT GUARD)
    return()
  endif()
  cmake_parse_arguments(A "" "BEFORE" "EXPECT" ${ARGN})
  make_tree(root "${file}" "${include}" "${A_BEFORE}")
  set(n ${n} PARENT_SCOPE)
  set(obj "${root}.o")
  execute_process(COMMAND sh "${GUARD}" "${CMAKE_COMMAND}" "${root}" "${root}-build" --
                          "${CXX}" -std=c++20 -I "${root}" -MD -MT "${obj}" -MF "${root}.d"
                          -o "${obj}" -c "${root}/${file}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(expect "")
  if(A_EXPECT)
    set(expect "${file}: error: ${A_EXPECT}")
  endif()
  set(said "${out}${err}")
  if(A_EXPECT AND EXISTS "${obj}")
    string(APPEND said "\n(the object of the refused compile is still there)")
    set(status 0)
  elseif(NOT A_EXPECT AND NOT EXISTS "${obj}")
    string(APPEND said "\n(no object)")
    set(status 1)
  endif()
  expect_said("${root}" "${said}" "${status}" "guard: ${file} including ${include}" ${expect})
  set(failed ${failed} PARENT_SCOPE)
endfunction()

# Trees that keep the rules.
foreach(c "game/program/loop.cpp|\"game/frontend/menus.h\"" "game/view/frame.cpp|\"../sim/effects.h\""
          "game/frontend/page.cpp|\"game/net/net_protocol.h\"" "engine/startup/startup.cpp|\"engine/sound/sound.h\""
          "engine/sound/mixer.cpp|\"platform/glide/glide.h\"" "engine/core/mem.cpp|\"platform/host/files.h\""
          "platform/glide/glide.cpp|\"../win32/win32.h\"" "platform/win32/user.cpp|\"platform/win32/user_internal.h\""
          "driver/ddraw/entry.cpp|\"driver/d3d/d3d.h\"" "tvout/panel/page.cpp|\"platform/win32/win32.h\""
          "datakit/tex.cpp|\"bytes.h\"" "tools/common/demo_host.cpp|\"game/program/race_start.h\""
          "game/sim/cars.cpp|<vector>")
  string(REPLACE "|" ";" c "${c}")
  list(GET c 0 file)
  list(GET c 1 include)
  check(${file} "${include}")
  guard(${file} "${include}")
endforeach()
# A tool may include anything, however spelled; the guard judges what lands, not how.
check(tools/common/demo_host.cpp "\"@ROOT@/game/program/race_start.h\"")
guard(engine/core/mem.cpp "\"@ROOT@/engine/core/mem.h\"")
guard(engine/core/mem.cpp QX_HEADER BEFORE "#define QX_HEADER \"platform/host/files.h\"")

# The wrong include of each area, as FILE|HEADER|the rule's words, in every spelling.
set(wrong
    "platform/glide/glide.cpp|engine/core/mem.h|platform knows nothing of its callers"
    "engine/sound/mixer.cpp|game/state/records.h|the engine never includes the game"
    "engine/core/mem.cpp|engine/sound/sound.h|engine/core includes no other engine module"
    "game/sim/race_step.cpp|game/view/screen.h|game_sim does not link game_view (game/CMakeLists.txt)"
    "driver/ddraw/blit.cpp|tvout/lib/exports.h|the deliverables never include each other's code"
    "tvout/panel/page.cpp|engine/core/mem.h|the deliverables never include the engine or the game"
    "launcher/launcher.cpp|driver/common/chan.h|the deliverables never include each other's code"
    "datakit/tex.cpp|platform/host/files.h|datakit includes only datakit headers")
foreach(w IN LISTS wrong)
  string(REPLACE "|" ";" w "${w}")
  list(GET w 0 file)
  list(GET w 1 header)
  list(GET w 2 why)
  if(file MATCHES "^(platform|engine|game|driver|tvout)/([^/]+)/")
    set(who "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
  else()
    string(REGEX REPLACE "/.*" "" who "${file}")
  endif()
  get_filename_component(dir "/${file}" DIRECTORY)
  file(RELATIVE_PATH relative "${dir}" "/${header}")
  set(rule "${who} may not include ${header}")

  check(${file} "\"${header}\"" EXPECT "${rule}: ${why}")
  check(${file} "\"${relative}\"" EXPECT "${rule} (as \"${relative}\"): ${why}")
  check(${file} "\"@ROOT@/${header}\""
        EXPECT "${rule} (as \"@ROOT@/${header}\"): ${why}" "${who} includes \"@ROOT@/${header}\" ${refused_absolute}")
  check(${file} QX_HEADER BEFORE "#define QX_HEADER \"${header}\""
        EXPECT "${rule} (as QX_HEADER): ${why}" "${who} includes through the macro QX_HEADER${refused_macro}")
  check(${file} "\\\n    \"${header}\"" EXPECT "${rule}: ${why}")

  guard(${file} "\"${header}\"" EXPECT "${rule}: ${why}")
  guard(${file} "\"${relative}\"" EXPECT "${rule}: ${why}")
  guard(${file} "\"@ROOT@/${header}\"" EXPECT "${rule}: ${why}")
  guard(${file} QX_HEADER BEFORE "#define QX_HEADER \"${header}\"" EXPECT "${rule}: ${why}")
  guard(${file} "\\\n    \"${header}\"" EXPECT "${rule}: ${why}")
endforeach()

# More of the check's rules, and includes in headers no source includes.
check(platform/host/files.cpp "\"../win32/win32.h\""
      EXPECT "platform/host may not include platform/win32/win32.h (as \"../win32/win32.h\"): platform/host includes nothing of the platform")
check(platform/glide/glide.h "\"platform/win32/user_internal.h\""
      EXPECT "platform/glide may not include platform/win32/user_internal.h: platform/win32/user_internal.h is private to platform/win32")
check(game/sim/cars.cpp "\"engine/sound/sound_local.h\""
      EXPECT "game/sim may not include engine/sound/sound_local.h: engine/sound/sound_local.h is private to engine/sound")
check(engine/startup/startup.cpp "\"../sound/sound_local.h\""
      EXPECT "engine/startup may not include engine/sound/sound_local.h (as \"../sound/sound_local.h\"): engine/sound/sound_local.h is private to engine/sound")
check(engine/sound/mixer.cpp "\"sound_local.h\"")
guard(game/sim/cars.cpp "\"engine/sound/sound_local.h\""
      EXPECT "game/sim may not include engine/sound/sound_local.h: engine/sound/sound_local.h is private to engine/sound")
guard(engine/sound/mixer.cpp "\"sound_local.h\"")
check(engine/core/mem.h "<platform/win32/win32.h>"
      EXPECT "engine/core may not include platform/win32/win32.h: engine/core links only platform_host")
check(engine/sound/sound.h "\"driver/common/chan.h\""
      EXPECT "engine/sound may not include driver/common/chan.h: the engine includes platform headers and its own")
check(game/sim/effects.h "\"game/program/race_start.h\""
      EXPECT "game/sim may not include game/program/race_start.h: game_sim does not link game_program (game/CMakeLists.txt)")
check(game/net/net_protocol.cpp "\"game/sim/effects.h\""
      EXPECT "game/net may not include game/sim/effects.h: game_net does not link game_sim (game/CMakeLists.txt)")
check(game/state/records.h "\"tools/common/demo_host.h\""
      EXPECT "game/state may not include tools/common/demo_host.h: the game includes the engine, the platform and the game layers below its own")
check(driver/ddraw/blit.cpp "\"../../engine/core/mem.h\""
      EXPECT "driver/ddraw may not include engine/core/mem.h (as \"../../engine/core/mem.h\"): the deliverables never include the engine or the game")
check(driver/d3d/d3d.h "\"tvout/lib/exports.h\""
      EXPECT "driver/d3d may not include tvout/lib/exports.h: the deliverables never include each other's code")
check(tvout/panel/page.cpp "\"launcher/launcher.h\""
      EXPECT "tvout/panel may not include launcher/launcher.h: the deliverables never include each other's code")
check(tvout/lib/exports.cpp "\"datakit/bytes.h\""
      EXPECT "tvout/lib may not include datakit/bytes.h: the deliverables include their own folder and platform/ only")
check(datakit/bytes.h "\"platform/host/files.h\""
      EXPECT "datakit may not include platform/host/files.h: datakit includes only datakit headers")

# The spellings themselves: an absolute path or a macro is refused even where it lands well, and a
# macro the check cannot follow is still refused. A macro may be defined in a header for its
# includers, and as another macro; a continuation may cut the directive's word or the path.
check(engine/core/mem.cpp "\"@ROOT@/engine/core/mem.h\""
      EXPECT "engine/core includes \"@ROOT@/engine/core/mem.h\" ${refused_absolute}")
check(engine/core/mem.cpp "<@ROOT@/platform/host/files.h>"
      EXPECT "engine/core includes \"@ROOT@/platform/host/files.h\" ${refused_absolute}")
check(game/view/frame.cpp QX_HEADER BEFORE "#define QX_HEADER \"../sim/effects.h\""
      EXPECT "game/view includes through the macro QX_HEADER${refused_macro}")
check(game/view/frame.cpp "QX_PATH(game/sim/effects.h)" BEFORE "#define QX_PATH(p) #p"
      EXPECT "game/view includes through the macro QX_PATH${refused_macro}")
check(game/sim/race_step.cpp QX_HEADER BEFORE "#include \"game/sim/effects.h\""
      ALSO game/sim/effects.h "#pragma once\n#define QX_SCREEN <game/view/screen.h>\n#  define QX_HEADER QX_SCREEN\n"
      EXPECT "game/sim may not include game/view/screen.h (as QX_HEADER): game_sim does not link game_view"
             "game/sim includes through the macro QX_HEADER${refused_macro}")
check(datakit/tex.cpp "\"platform/host/\\\nfiles.h\""
      EXPECT "datakit may not include platform/host/files.h: datakit includes only datakit headers")
check(engine/core/mem.cpp "" ALSO engine/core/mem.cpp
      "// fixture\n#define QX_LONG \\\n  2\n#inc\\\nlude \"../sound/sound.h\" // a comment; with a semicolon\n"
      EXPECT "engine/core may not include engine/sound/sound.h (as \"../sound/sound.h\")")

# The guard judges a header brought in by another header, and a source generated in the build tree
# by the folder its path there mirrors.
if(GUARD)
  make_tree(root engine/core/mem.cpp "\"engine/core/mem.h\"" "")
  file(WRITE "${root}/engine/core/mem.h" "#pragma once\n#include \"engine/sound/sound.h\"\n")
  file(WRITE "${root}-build/tvout/panel/resources.cpp" "#include \"launcher/launcher.h\"\n")
  foreach(c "${root}/engine/core/mem.cpp|engine/core/mem.cpp: error: engine/core may not include engine/sound/sound.h"
            "${root}-build/tvout/panel/resources.cpp|tvout/panel/resources.cpp: error: tvout/panel may not include launcher/launcher.h")
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 source)
    list(GET c 1 expect)
    execute_process(COMMAND sh "${GUARD}" "${CMAKE_COMMAND}" "${root}" "${root}-build" --
                            "${CXX}" -std=c++20 -I "${root}" -MD -MT x.o -MF "${root}.d" -o "${root}.o"
                            -c "${source}"
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    expect_said("${root}" "${out}${err}" "${status}" "guard: ${source}" "${expect}")
  endforeach()
  # A compile that fails is the compiler's failure, said by the compiler.
  make_tree(root engine/core/mem.cpp "\"engine/core/mem.h\"" "this is not C++")
  execute_process(COMMAND sh "${GUARD}" "${CMAKE_COMMAND}" "${root}" "${root}-build" --
                          "${CXX}" -std=c++20 -I "${root}" -MD -MT x.o -MF "${root}.d" -o "${root}.o"
                          -c "${root}/engine/core/mem.cpp"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  expect_said("${root}" "${out}${err}" "${status}" "guard: a compile error" "error:")
  if(err MATCHES "layer guard")
    message("FAILED guard: a compile error was taken for a broken rule\n${err}")
    math(EXPR failed "${failed} + 1")
  endif()
endif()

file(REMOVE_RECURSE "${WORK}")
if(failed)
  message(FATAL_ERROR "${failed} of ${n} layer rule cases failed")
endif()
message(STATUS "layer rules: ${n} cases")
