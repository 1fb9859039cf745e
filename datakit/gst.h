// Ghost files (GHOSTS\<short name>.GST): 302412 bytes: i16 car model, i16 track, i16 best time
// (hundredths), 4 name bytes (up to three characters and a zero), 21600 samples of seven i16 (x -
// 25600, y, z - 25600, tilt across, heading, tilt along as radians x 1024, progress), 2 spare.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "datakit/track.h"

namespace datakit {

constexpr size_t kGhostSamples = 21600;
constexpr size_t kGhostFileBytes = 302412;

struct GhostSampleRecord {
  int16_t x = 0, y = 0, z = 0, tiltAcross = 0, heading = 0, tiltAlong = 0, progress = 0;
};
struct GhostRun {
  int16_t model = 0, track = 0, bestTime = 0;  // any values, also outside the game's ranges
  // The 4-byte name field: up to three characters and a zero; four fill it with no zero.
  std::string name;
  std::vector<GhostSampleRecord> samples;  // up to 21600; the rest of the file is zeros
  uint16_t spare = 0;                      // the last two bytes
  // Bytes written: the whole file by default; fewer cut it short, more add zeros behind it.
  size_t length = kGhostFileBytes;
};

std::vector<uint8_t> gstFile(const GhostRun& run);

// A run that drives a track model's centre line at `speed` world units per half tick for `laps`
// laps (for tests: the stored positions follow the sections in order).
GhostRun ghostAlongCentreLine(const TrackModel& model, int track, int16_t carModel, double speed, int laps);

}  // namespace datakit
