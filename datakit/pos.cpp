/*
 * Writes a table with one word per placement, then the paths in ascending placement order.
 */
#include "datakit/pos.h"

#include <stdexcept>

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> posFile(size_t placementCount, const std::map<size_t, ScenePath>& paths) {
  Bytes b;
  b.fill(placementCount * 4, 0xFF);
  for (const auto& [index, path] : paths) {
    if (index >= placementCount) throw std::invalid_argument("path of a placement that does not exist");
    size_t word = b.size() / 4;
    // With 3 placements and the first path on placement 1, the path starts at word 3 and entry 1
    // holds 3 - 1 = 2.
    b.putU32(index * 4, uint32_t(word - index));
    b.i32(int32_t(path.keys.size())).i32(path.current);
    for (const Keyframe& k : path.keys) b.i32(k.x).i32(k.y).i32(k.z).i32(k.angle1).i32(k.angle2).i32(k.angle3);
  }
  return b.data;
}

}  // namespace datakit
