// Small routines the whole game shares: palette tint and blend, the random unit, sign and wrap
// functions and the fatal out-of-memory exit.
#pragma once
#include <cstdint>
#include <cstdlib>

// Pi and its multiples as the game writes them, to 13 digits: not kPi (engine/core/maths.h), and
// kept apart from it because the game's angles and tables depend on these digits.
inline constexpr double kGamePi = 3.1415926535898;
inline constexpr double kGameTwoPi = 6.2831853071796;
inline constexpr double kGameHalfPi = 1.5707963267949;

uint8_t* TintPalette(const uint8_t* source, int32_t red, int32_t green, int32_t blue, double factor,
                     const int32_t* skipMask);
float RandomUnit();
double Sign(double v);
// In [0, 2pi) and [0, period); a value or period that is not finite, or a period <= 0, gives 0.0.
double WrapAngle(double angle);
double WrapValue(double value, double period);
void BlendPalettes(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t t);
[[noreturn]] void FatalOutOfMemory();
// Ends the program with `code` after a failure that has just been logged: the log's last line
// is said as GameSayFailure says it, after the file it concerns when the line does not name it
// (`file`).
[[noreturn]] void GameFatalExit(int code, const char* file = nullptr);
// Says a failure that ends the program where its player looks: on standard error, and in a window
// in a message box over it that the program waits on (headless shows none).
void GameSayFailure(const char* text);
// GameSayFailure, then the end of the program with `code`.
[[noreturn]] void GameFailureExit(int code, const char* text);
// How those failures end the program: the process's exit, unless a test puts in its own (which
// must not come back: it throws or ends the process).
struct GameExitHooks {
  void (*exit)(int code) = [](int code) { std::exit(code); };
};
extern GameExitHooks gameExitHooks;
