/*
 * Each draw advances one shared 32-bit state and returns its bits 16 to 30.
 */
#include "platform/crt/crt.h"

namespace {
uint32_t g_state = 1;
}

void crtSrand(uint32_t seed) { g_state = seed; }

int crtRand() {
  // Wraps modulo 2^32; from state 1 it gives 2745024, so the draw is 41.
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

uint32_t crtRandState() { return g_state; }
