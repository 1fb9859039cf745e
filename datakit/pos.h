// .POS scenery paths: one i32 per placement (-1 no path, else the distance in words from that word
// to the path), then the paths: i32 keyframe count N, i32 current index, N x {x, y, z, three
// angles in tenths of a degree}.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace datakit {

struct Keyframe {
  int32_t x = 0, y = 0, z = 0;
  int32_t angle1 = 0, angle2 = 0, angle3 = 0;
};
struct ScenePath {
  int32_t current = 0;
  std::vector<Keyframe> keys;
};

// paths: placement index -> path; placementCount words head the file.
std::vector<uint8_t> posFile(size_t placementCount, const std::map<size_t, ScenePath>& paths);

}  // namespace datakit
