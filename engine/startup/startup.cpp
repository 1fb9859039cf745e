/*
 * Runs engine start-up as one fixed sequence: the banner first, then the memory groups and the
 * exit registry ahead of keyboard, image store and graphics; the result is the constant 1.
 */
#include "engine/startup/startup.h"

#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/input/keyboard.h"

void engineBanner() {
  std::printf("\nQuarn 2 Development System, %s\n", "Compilation 0.91.0");
  std::printf("Engine library and its ports are the work of their authors; all rights reserved.\n\n");
  std::fflush(stdout);
}

int engineInit() {
  engineBanner();
  memInit();
  exitRegistryInit();
  keyResetHooks();
  imageStoreInit();
  gfxInit(0);
  return 1;
}
