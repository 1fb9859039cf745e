// Until the keyboard module exists, start-up and the display reopen find these entries here.
#include "engine/input/keyboard.h"

int keyResetHooks() { return 1; }
int keyInit() { return 1; }
int keyExit() { return 1; }
