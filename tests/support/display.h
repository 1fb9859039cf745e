// Test set-up of the display as a demo starts it (tools/common/demo_host.h): a fresh headless
// window system without a word, the application's window class, the board, the engine and the
// display. Link demo_host.
#pragma once
#include "platform/glide/glide.h"
#include "tools/common/demo_host.h"

namespace qxtest {

// True when the display opened (and the keyboard, when asked).
inline bool openDisplay(const GlideConfig& board = glideDefaultConfig(), bool keyboard = false) {
  DemoHostConfig host;
  host.program = "test";
  host.announce = false;
  host.board = board;
  host.keyboard = keyboard;
  return demoHostStart(host).ok();
}

}  // namespace qxtest
