# The layer check on small trees (cmake -D CHECK=<qx_layer_rules.cmake> -D WORK=<folder> -P ...):
# a tree that keeps the rules passes, and each wrong include, written from the root or relative,
# in a source or in a header no source includes, fails with its rule's words.
if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -D CHECK=<qx_layer_rules.cmake> -D WORK=<folder> -P layer_rules_test.cmake")
endif()

# The headers every tree has, and the game's layers as game/CMakeLists.txt declares them.
set(headers platform/host/files.h platform/win32/win32.h platform/win32/user_internal.h
    platform/glide/glide.h engine/core/mem.h engine/sound/sound.h engine/startup/startup.h
    game/state/records.h game/sim/effects.h game/view/screen.h game/net/net_protocol.h
    game/frontend/menus.h game/program/race_start.h driver/common/chan.h driver/d3d/d3d.h
    tvout/lib/exports.h tvout/panel/page.h launcher/launcher.h datakit/bytes.h
    tools/common/demo_host.h)
set(layers "qx_game_layer(state DEPS quarn)\nqx_game_layer(sim DEPS game_state)\n"
    "qx_game_layer(view DEPS game_sim)\nqx_game_layer(net DEPS game_state)\n"
    "qx_game_layer(frontend DEPS game_view game_net)\nqx_game_layer(program DEPS game_frontend)\n")

set(failed 0)
set(n 0)
# check(EXPECT FILE INCLUDE): a tree whose FILE includes INCLUDE; EXPECT is the message the check
# must give, or "" when the tree keeps the rules.
function(check expect file include)
  math(EXPR n "${n} + 1")
  set(n ${n} PARENT_SCOPE)
  set(root "${WORK}/tree${n}")
  file(REMOVE_RECURSE "${root}")
  foreach(h IN LISTS headers)
    file(WRITE "${root}/${h}" "#pragma once\n")
  endforeach()
  file(WRITE "${root}/game/CMakeLists.txt" ${layers})
  file(WRITE "${root}/${file}" "// fixture\n#include <cstdint>\n\n#include ${include}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -D "ROOT=${root}" -P "${CHECK}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(said "${out}${err}")
  set(bad "")
  if(expect STREQUAL "")
    if(NOT status EQUAL 0)
      set(bad "the check refused a tree that keeps the rules")
    endif()
  elseif(status EQUAL 0)
    set(bad "the check passed; expected: ${expect}")
  else()
    string(FIND "${said}" "${file}:4: error: ${expect}" at)
    if(at LESS 0)
      set(bad "expected: ${file}:4: error: ${expect}")
    endif()
  endif()
  if(bad)
    message("FAILED ${file} including ${include}: ${bad}\n${said}")
    math(EXPR failed "${failed} + 1")
    set(failed ${failed} PARENT_SCOPE)
  endif()
endfunction()

# Trees that keep the rules.
check("" game/program/loop.cpp "\"game/frontend/menus.h\"")
check("" game/view/frame.cpp "\"../sim/effects.h\"")
check("" game/frontend/page.cpp "\"game/net/net_protocol.h\"")
check("" engine/startup/startup.cpp "\"engine/sound/sound.h\"")
check("" engine/sound/mixer.cpp "\"platform/glide/glide.h\"")
check("" engine/core/mem.cpp "\"platform/host/files.h\"")
check("" platform/glide/glide.cpp "\"../win32/win32.h\"")
check("" platform/win32/user.cpp "\"platform/win32/user_internal.h\"")
check("" driver/ddraw/entry.cpp "\"driver/d3d/d3d.h\"")
check("" tvout/panel/page.cpp "\"platform/win32/win32.h\"")
check("" datakit/tex.cpp "\"bytes.h\"")
check("" tools/common/demo_host.cpp "\"game/program/race_start.h\"")
check("" game/sim/cars.cpp "<vector>")

# One wrong include per area.
check("platform/glide may not include engine/core/mem.h: platform knows nothing of its callers"
      platform/glide/glide.cpp "\"engine/core/mem.h\"")
check("platform/host may not include platform/win32/win32.h (as \"../win32/win32.h\"): platform/host includes nothing of the platform"
      platform/host/files.cpp "\"../win32/win32.h\"")
check("platform/glide may not include platform/win32/user_internal.h: platform/win32/user_internal.h is private to platform/win32"
      platform/glide/glide.h "\"platform/win32/user_internal.h\"")
check("engine/sound may not include game/state/records.h: the engine never includes the game"
      engine/sound/mixer.cpp "\"game/state/records.h\"")
check("engine/core may not include engine/sound/sound.h (as \"../sound/sound.h\"): engine/core includes no other engine module"
      engine/core/mem.cpp "\"../sound/sound.h\"")
check("engine/core may not include platform/win32/win32.h: engine/core links only platform_host"
      engine/core/mem.h "<platform/win32/win32.h>")
check("engine/sound may not include driver/common/chan.h: the engine includes platform headers and its own"
      engine/sound/sound.h "\"driver/common/chan.h\"")
check("game/sim may not include game/view/screen.h (as \"../view/screen.h\"): game_sim does not link game_view (game/CMakeLists.txt)"
      game/sim/race_step.cpp "\"../view/screen.h\"")
check("game/sim may not include game/program/race_start.h: game_sim does not link game_program (game/CMakeLists.txt)"
      game/sim/effects.h "\"game/program/race_start.h\"")
check("game/net may not include game/sim/effects.h: game_net does not link game_sim (game/CMakeLists.txt)"
      game/net/net_protocol.cpp "\"game/sim/effects.h\"")
check("game/state may not include tools/common/demo_host.h: the game includes the engine, the platform and the game layers below its own"
      game/state/records.h "\"tools/common/demo_host.h\"")
check("driver/ddraw may not include engine/core/mem.h (as \"../../engine/core/mem.h\"): the deliverables never include the engine or the game"
      driver/ddraw/blit.cpp "\"../../engine/core/mem.h\"")
check("driver/d3d may not include tvout/lib/exports.h: the deliverables never include each other's code"
      driver/d3d/d3d.h "\"tvout/lib/exports.h\"")
check("tvout/panel may not include launcher/launcher.h: the deliverables never include each other's code"
      tvout/panel/page.cpp "\"launcher/launcher.h\"")
check("tvout/lib may not include datakit/bytes.h: the deliverables include their own folder and platform/ only"
      tvout/lib/exports.cpp "\"datakit/bytes.h\"")
check("launcher may not include driver/common/chan.h (as \"../driver/common/chan.h\"): the deliverables never include each other's code"
      launcher/launcher.cpp "\"../driver/common/chan.h\"")
check("datakit may not include platform/host/files.h: datakit includes only datakit headers"
      datakit/bytes.h "\"platform/host/files.h\"")

file(REMOVE_RECURSE "${WORK}")
if(failed)
  message(FATAL_ERROR "${failed} of ${n} layer check cases failed")
endif()
message(STATUS "layer check: ${n} cases")
