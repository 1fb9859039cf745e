// Keyboard module (placeholder: the buffered keyboard over the input stand-in replaces it).
#pragma once

int keyResetHooks();
int keyInit();
int keyExit();
