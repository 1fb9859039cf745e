// The front end's shared state (see fe_state.h for who writes what).
#include "game/frontend/fe_state.h"

constinit FrontEndState frontEndState;

namespace {
// Every colour drawn as itself (colour 0 transparent), until an entry reads menu.tab.
struct IdentityColours {
  uint8_t entries[65536];
  IdentityColours() {
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) entries[s * 256 + d] = uint8_t(s == 0 ? d : s);
  }
} g_identityColours;
}  // namespace
const uint8_t* MenuColourTable = g_identityColours.entries;
const uint8_t* MenuIdentityColours() { return g_identityColours.entries; }

const char* const IntroClips[INTRO_CLIP_COUNT] = {
    "marvolin\\data\\vnt1.cdp",    "marvolin\\data\\vnt2.cdp",    "marvolin\\data\\skd3_0.cdp",
    "marvolin\\data\\skd3_1.cdp", "marvolin\\data\\skd3_2.cdp", "marvolin\\data\\skd3_3.cdp"};
const MenuDisplayMode MenuDisplayModes[1] = {{640, 400}};
