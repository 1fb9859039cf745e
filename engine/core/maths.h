// Constants the engine, the game and the tools share; no platform, no other header.
#pragma once

inline constexpr double kPi = 3.14159265358979323846;
