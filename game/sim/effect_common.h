// Small shared pieces of the effect handlers and emitters: the random draw, saturating word
// arithmetic, the slot's object and the place-or-move step with its log line.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "engine/core/log.h"
#include "engine/world/world.h"
#include "game/sim/convert.h"
#include "game/sim/effects.h"
#include "game/state/records.h"
#include "game/state/utils.h"

namespace fx {

inline double r() { return static_cast<double>(RandomUnit()); }

inline int32_t sat(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
inline int32_t add(int32_t a, int32_t b) { return sat(int64_t(a) + b); }
inline int32_t mul(int64_t a, int64_t b) {
  // Both factors fit in 32 bits, so the product fits in 64.
  return sat(a * b);
}

// A car angle (radians) as an object angle (tenths of a degree).
inline int32_t tenths(double angle) { return TruncInt(angle * 180 / kGamePi * 10); }

inline ObjectHandle* handleOf(int32_t slot) {
  return EffectHandles && slot >= 0 && slot < EFFECT_SLOTS ? &EffectHandles[slot] : nullptr;
}
inline Mesh* bufferOf(int32_t slot) { return EffectMeshBuffers[slot]; }

// Places a hidden object or moves a placed one; a failed move is logged and the object stays.
inline void placeOrMove(ObjectHandle* h, const char* logName) {
  if (!h || !h->object) return;
  if (!h->placed) {
    QU_PLACEOBJECT(h);
  } else if (QU_MOVEOBJECT(h) == -1) {
    logPrintf("FEL VID QU_MOVEOBJECT %s\n", logName);
  }
}
inline void hide(ObjectHandle* h) {
  if (h && h->object && h->placed) QU_HIDEOBJECT(h);
}
inline void setPose(ObjectHandle* h, int32_t x, int32_t y, int32_t z, int32_t a1, int32_t a2, int32_t a3) {
  if (!h) return;
  h->x = x, h->y = y, h->z = z;
  h->angle1 = a1, h->angle2 = a2, h->angle3 = a3;
}

inline bool raceCar(int32_t car) { return CarRecords && car >= 0 && car < carCount; }

// Writes the 25 words of the request; words after `count` keep what the last request left.
inline void request(std::initializer_list<int32_t> words) {
  int i = 0;
  for (int32_t w : words)
    if (i < EFFECT_WORDS) EffectRequest[i++] = w;
}

}  // namespace fx
