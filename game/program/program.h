// The program as main() runs it: options, window stand-in set-up, then WinMain. Returns the
// process exit code (2 for a bad command line).
#pragma once

int skidoraMain(int argc, char** argv);
#include <cstdint>
// `--finish-at T[:P]`: T seconds 0..300, then optionally ":" and a place 1..8 (0 when absent).
// False, and nothing written, for any other text.
bool ParseFinishAt(const char* text, double* time, int32_t* place);
