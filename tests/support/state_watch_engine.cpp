// The engine's settings a test may change, watched around each test (tests/support/state_check.h):
// the log's switches, the hooks, and the values and tables its modules take from their callers (a
// pointer left to a test's table outlives it). What a module writes for itself (the display's
// driver table, the world's buffers) is the module's own.
#include <cstring>

#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/input/keyboard.h"
#include "engine/net/net.h"
#include "engine/world/world.h"
#include "tests/support/state_check.h"

namespace {

#define QX_WATCH(object) qxtest::watchBytes(#object, &object, sizeof object)

const bool watching = [] {
  QX_WATCH(logToConsole);
  QX_WATCH(logToFile);
  // An open log left behind writes the next tests' lines into a folder that is gone.
  qxtest::watchState({"the log (logOpen)", [] { return std::string(1, char(logEnabled)); },
                      [](const std::string& was) {
                        if (was[0] == 0) logClose();
                        logEnabled = uint8_t(was[0]);
                      },
                      [](const std::string& on) { return on[0] ? std::string("open") : std::string("closed"); }});
  qxtest::watchState({"keyboardHooks",
                      [] {
                        const KeyEventHook event = keyboardHooks.keyEventHook.load();
                        const KeyTickHook tick = keyboardHooks.keyTickHook.load();
                        return std::string(reinterpret_cast<const char*>(&event), sizeof event) +
                               std::string(reinterpret_cast<const char*>(&tick), sizeof tick);
                      },
                      [](const std::string& was) {
                        KeyEventHook event;
                        KeyTickHook tick;
                        std::memcpy(&event, was.data(), sizeof event);
                        std::memcpy(&tick, was.data() + sizeof event, sizeof tick);
                        keyboardHooks.keyEventHook = event;
                        keyboardHooks.keyTickHook = tick;
                      }});
  QX_WATCH(gfxScreenMode);
  QX_WATCH(gfxDirectFrameBuffer);
  QX_WATCH(gfx2dColourTable);
  QX_WATCH(worldGroupFilter);
  QX_WATCH(worldShadeTable);
  QX_WATCH(netApplicationId);
  QX_WATCH(netMode);
  return true;
}();

}  // namespace
