/*
 * Holds the shared cheat flags; neither function here touches them.
 */
#include "game/frontend/services.h"

#include "platform/glide/glide.h"

int32_t CheatFlags[CHEAT_FLAG_COUNT] = {};

int UnlockFrameBuffer() { return grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER); }

int32_t scriptCellIndex(int32_t u, int32_t v, int32_t page) {
  // (70, 200) on page 2 gives 32 + 12 + 1 = 45.
  auto cell = [](int32_t c) { return c < 0 || c >= 256 ? 0 : c >> 6; };
  return page * 16 + cell(v) * 4 + cell(u);
}
