/*
 * Gives the game its palette tint and blend, random and wrapping maths, and its ways of ending
 * after a failure. The exits form a chain: FatalOutOfMemory logs a line, GameFatalExit reads it
 * back from the log, and GameFailureExit shows it and then calls the exit hook. A failure must
 * therefore be logged before GameFatalExit runs.
 */
#include "game/state/utils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "engine/core/log.h"
#include "platform/crt/crt.h"
#include "platform/win32/user.h"
#include "platform/win32/win32.h"

namespace {
uint8_t g_tint[768];
// Beyond this many periods the subtraction loop would take too long (or never end once the
// period is below the value's precision): the remainder is taken first.
constexpr double kLoopPeriods = 1048576.0;
}  // namespace

// The result is one shared buffer that the next call overwrites, so a caller must use or copy it
// first. Entries with a nonzero skipMask keep their source colour.
uint8_t* TintPalette(const uint8_t* source, int32_t red, int32_t green, int32_t blue, double factor,
                     const int32_t* skipMask) {
  std::memcpy(g_tint, source, sizeof g_tint);
  const int32_t target[3] = {red, green, blue};
  for (int i = 0; i < 256; ++i) {
    if (skipMask && skipMask[i] != 0) continue;
    for (int c = 0; c < 3; ++c) {
      int32_t v = g_tint[3 * i + c];
      // Moves the channel by a fraction of its distance to the target: from 100 towards 200 at
      // factor 0.25 gives 125.
      double step = std::trunc((target[c] - v) * factor);
      g_tint[3 * i + c] = static_cast<uint8_t>(static_cast<int64_t>(v + step));
    }
  }
  return g_tint;
}

// The low 14 bits give 0 to 16383/16384, so 1.0 is never returned.
float RandomUnit() { return static_cast<float>(crtRand() & 0x3FFF) / 16384.0f; }

double Sign(double v) {
  if (v > 0.0) return 1.0;
  if (v < 0.0) return -1.0;
  return 0.0;
}

double WrapAngle(double angle) {
  if (!std::isfinite(angle)) return 0.0;
  // fmod keeps the sign, so the loops below must still lift a negative remainder.
  if (std::fabs(angle) > kLoopPeriods * kGameTwoPi) angle = std::fmod(angle, kGameTwoPi);
  while (angle < 0.0) angle += kGameTwoPi;
  while (angle >= kGameTwoPi) angle -= kGameTwoPi;
  return angle;
}

double WrapValue(double value, double period) {
  if (!std::isfinite(value) || !std::isfinite(period) || period <= 0.0) return 0.0;
  if (std::fabs(value) > kLoopPeriods * period) value = std::fmod(value, period);
  if (value < 0.0) {
    while (value < 0.0) value += period;
  } else {
    while (value >= period) value -= period;
  }
  return value;
}

void BlendPalettes(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t t) {
  if (t >= 256) {
    std::memmove(out, b, 768);
    return;
  }
  for (int i = 0; i < 768; ++i) {
    // The difference must be signed: 200 towards 100 at t 128 adds -50 and gives 150.
    int32_t d = int32_t(b[i]) - int32_t(a[i]);
    out[i] = static_cast<uint8_t>(a[i] + d * t / 256);
  }
}

void FatalOutOfMemory() {
  logPrintf("Out of memory, please refer to the manual!\n");
  GameFatalExit(1);
}

GameExitHooks gameExitHooks;

void GameSayFailure(const char* text) {
  std::string said = text ? text : "";
  if (!said.empty() && said.back() == '\n') said.pop_back();
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, said.c_str());
  std::fflush(stderr);
  // A player who started the game from the desktop has no terminal to read.
  win32FailureBox(win32MainWindow(), said.c_str(), "Skidora");
}

void GameFailureExit(int code, const char* text) {
  GameSayFailure(text);
  gameExitHooks.exit(code);
  std::exit(code);  // a hook that came back
}

void GameFatalExit(int code, const char* file) {
  std::string text = file ? std::string(file) + ": " : std::string();
  text += logLastLine();
  GameFailureExit(code, text.c_str());
}
