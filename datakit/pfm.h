// .PFM 2D vector animations: chunks {4-byte tag, u32 size, payload}: "qu00" a frame's command
// stream, "qu01" vertices {i16 x, y} in eighths of a pixel, "qu02" triangle definitions, "qu03"
// sprite definitions (16 bytes each), "quxx" the end. A frame's stream is groups {u8 opcode,
// u8 count, records} ended by 255; vertex and definition indices are signed 16-bit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

struct PfmVertex {
  int16_t x = 0, y = 0;  // eighths of a pixel
};
// Texel coordinates in 1/256 texel; page indexes the player's page table.
struct PfmTriangleDef {
  uint16_t s0 = 0, t0 = 0, s1 = 0, t1 = 0, s2 = 0, t2 = 0;
  uint32_t page = 0;
};
// Whole texels.
struct PfmSpriteDef {
  int16_t halfWidth = 0, halfHeight = 0;
  uint16_t s0 = 0, t0 = 0, s1 = 0, t1 = 0;
  uint16_t page = 0;
};

// One frame's command stream; consecutive records of one opcode share a group (255 at most).
class PfmFrame {
 public:
  PfmFrame& sprite(int16_t def, uint16_t xScale, uint16_t yScale, int16_t v);           // 7
  PfmFrame& line(int16_t a, int16_t b, uint8_t colour);                                 // 11
  PfmFrame& skipped(const uint8_t record[7]);                                           // 13
  PfmFrame& flat(int16_t a, int16_t b, int16_t c, uint8_t colour);                      // 15
  PfmFrame& textured(int16_t a, int16_t b, int16_t c, int16_t def);                     // 17
  PfmFrame& texturedWithParameter(int16_t a, int16_t b, int16_t c, int16_t def);        // 18
  PfmFrame& translucent(int16_t a, int16_t b, int16_t c, uint8_t colour, uint8_t table);  // 19
  // Raw bytes as they stand (bad opcodes, counts that overrun, a missing end byte).
  PfmFrame& raw(const std::vector<uint8_t>& bytes);
  // Leaves the end byte out.
  PfmFrame& withoutEnd();

  size_t records() const { return records_; }
  std::vector<uint8_t> bytes() const;

 private:
  void record(uint8_t opcode, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> stream_;
  size_t countAt_ = SIZE_MAX;  // offset of the open group's count byte
  int open_ = -1;               // opcode of the open group
  size_t records_ = 0;
  bool end_ = true;
};

class PfmFile {
 public:
  PfmFile& vertices(const std::vector<PfmVertex>& v);         // qu01
  PfmFile& triangles(const std::vector<PfmTriangleDef>& d);   // qu02
  PfmFile& sprites(const std::vector<PfmSpriteDef>& d);       // qu03
  PfmFile& frame(const PfmFrame& f);                          // qu00
  // Any chunk; size overrides the header's size word (a chunk that claims more than it holds).
  PfmFile& chunk(const std::string& tag, const std::vector<uint8_t>& payload, int64_t size = -1);
  // Leaves the "quxx" chunk out.
  PfmFile& withoutEnd();

  size_t frames() const { return frames_; }
  std::vector<uint8_t> bytes() const;

 private:
  std::vector<uint8_t> data_;
  size_t frames_ = 0;
  bool end_ = true;
};

}  // namespace datakit
