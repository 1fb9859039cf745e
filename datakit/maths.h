// Constants the format writers share (datakit includes only its own headers).
#pragma once

namespace datakit {

inline constexpr double kPi = 3.14159265358979323846;

}  // namespace datakit
