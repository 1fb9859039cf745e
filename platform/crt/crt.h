// The C runtime's shared pseudo-random generator as the program knows it: draws 0..32767 from a
// linear congruential sequence, seed 1 at start. Not the host's rand(), whose sequence differs.
#pragma once
#include <cstdint>

constexpr int CRT_RAND_MAX = 32767;
void crtSrand(uint32_t seed);
int crtRand();
uint32_t crtRandState();  // tests
