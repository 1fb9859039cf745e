// The helpers every file of the front end shares (fe_common.h).
#include "game/frontend/fe_common.h"

#include <cstdlib>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/input/keyboard.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/pages.h"
#include "game/state/game_state.h"

namespace {
uint32_t defaultClock() { return appClock; }
void* zeroBlock(size_t bytes) { return std::calloc(1, bytes); }
}  // namespace

uint32_t (*frontEndClock)() = defaultClock;
void* (*frontEndAllocate)(size_t bytes) = zeroBlock;

int32_t CurrentMenuSlot() {
  // Without this test a null page would match the first empty entry of MenuPageTable and pass for
  // a real slot.
  if (!menuState.page) return -1;
  for (int k = 0; k < MENU_SLOT_COUNT; ++k)
    if (MenuPageTable[k] == menuState.page) return k;
  return -1;
}

const char* MenuText(int32_t row) {
  // A language out of range falls back to 0. The languages lie end to end, so row 5 of language 2
  // is entry 2 * MENU_TEXT_ROWS + 5; row must stay below MENU_TEXT_ROWS.
  const int32_t language = MenuLanguage >= 0 && MenuLanguage < MENU_LANGUAGES ? MenuLanguage : 0;
  const char* t = MenuTexts[language * MENU_TEXT_ROWS + row];
  return t ? t : "";
}

std::atomic<uint8_t>* MenuPressedKeys() { return menuContext.pressedKeys ? menuContext.pressedKeys : keyPressed; }

void ReadMenuFile(const char* path, void* block, uint32_t count, int32_t offset) {
  // Neither failure is reported to the caller, which goes on with whatever the block already
  // holds.
  const int r = fileReadAt(path, block, count, offset);
  if (r == 2000) logPrintf("Front end: %s is missing; the menus run without it.\n", path);
  else if (r != 1) logPrintf("Front end: %s is short; the rest stays empty.\n", path);
}
