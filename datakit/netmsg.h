// The network race messages, from their byte tables: each type from field values, and raw
// messages of any size (goldens, fuzzing). Everything little-endian and packed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

// Types 3, 4, 8, 9, 10: the type word alone (4 bytes).
std::vector<uint8_t> netSignalMsg(uint32_t type);
// Type 1 (8 bytes): the receiver's number.
std::vector<uint8_t> netPlayerNumberMsg(uint32_t number);

// Type 7 (27 bytes): car model, kind, name field of 15 bytes (cut or zero-padded).
std::vector<uint8_t> netClientCarMsg(uint32_t model, uint32_t kind, const std::string& name);

// Type 6 (244 bytes).
struct NetSetupFields {
  int32_t track = 0, cup = 0, obstacles = 0, mode = 1, carCount = 2, playerCount = 1;
  int32_t kind[8] = {2, 2, 1, 1, 1, 1, 1, 1};
  int32_t model[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  int32_t order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  std::string names[8];
};
std::vector<uint8_t> netSetupMsg(const NetSetupFields& f);

// Type 5 (198 bytes), in the message's own order: the twenty values at 12..164, the word at 172,
// the two at 176 and 184, the six bytes at 192..197.
struct NetCarStateFields {
  int16_t car = 0, state = 0, notice = 0, noticePlayer = 0;
  // y, tilt across, tilt along, heading, spin, x, z, velocity x, velocity z, speed, lateral speed,
  // steer, grip, drive force, impact, contact x, contact z, rear slip, front slip, race time.
  double values[20] = {};
  uint32_t word = 0;  // throttle high
  double sway[2] = {};
  int8_t bytes[6] = {};  // locked, turbo mode, finish place, out, squash pending, sliding
};
std::vector<uint8_t> netCarStateMsg(const NetCarStateFields& f);
// Value index names for NetCarStateFields::values.
enum NetCarValue { kNetY, kNetTiltAcross, kNetTiltAlong, kNetHeading, kNetSpin, kNetPosX, kNetPosZ, kNetVelX,
                   kNetVelZ, kNetSpeed, kNetLateral, kNetSteer, kNetGrip, kNetDrive, kNetImpact, kNetContactX,
                   kNetContactZ, kNetRearSlip, kNetFrontSlip, kNetRaceTime };

// Any size: the type word (as much of it as fits), then `fill` up to `size` bytes.
std::vector<uint8_t> netRawMsg(uint32_t type, size_t size, uint8_t fill = 0);

}  // namespace datakit
