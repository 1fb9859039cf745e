// Doubles to 32-bit integers the way the race needs them: truncated toward zero, saturated at the
// ends of the range (NaN as 0), so that a car record holding nonsense cannot make a conversion
// undefined.
#pragma once
#include <cstdint>

inline int32_t TruncInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
