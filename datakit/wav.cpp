/*
 * Serialises a WavFile into RIFF bytes, appending chunks in order and patching the RIFF size once
 * the total is known; two helpers turn signed samples into stored data bytes.
 */
#include "datakit/wav.h"

#include "datakit/bytes.h"

namespace datakit {
namespace {
void chunk(Bytes& b, const std::string& id, const std::vector<uint8_t>& data) {
  b.text(id, 4).u32(uint32_t(data.size())).raw(data);
  // The size field keeps the unpadded length: 3 data bytes give size 3, then one zero byte.
  if (data.size() & 1) b.u8(0);
}
}  // namespace

std::vector<uint8_t> wavFile(const WavFile& w) {
  Bytes b;
  b.chars("RIFF").u32(0).chars("WAVE");
  for (const WavChunk& c : w.before) chunk(b, c.id, c.data);
  uint16_t align = uint16_t(w.channels * ((w.bits + 7) / 8));
  Bytes fmt;
  fmt.u16(w.formatTag).u16(w.channels).u32(w.rate).u32(w.rate * align).u16(align).u16(w.bits);
  chunk(b, "fmt ", fmt.data);
  chunk(b, "data", w.data);
  if (w.sampler) {
    Bytes s;
    s.u32(0).u32(0).u32(1000000000u / (w.rate ? w.rate : 1)).u32(60).u32(0).u32(0).u32(0);
    s.u32(w.loopCount).u32(0);
    s.u32(0).u32(0).u32(w.loopStart).u32(w.loopEnd).u32(0).u32(0);
    chunk(b, "smpl", s.data);
  }
  for (const WavChunk& c : w.after) chunk(b, c.id, c.data);
  // The size leaves out the "RIFF" tag and the size field itself, 8 bytes.
  b.putU32(4, w.riffSizeOverride >= 0 ? uint32_t(w.riffSizeOverride) : uint32_t(b.size() - 8));
  return b.data;
}

std::vector<uint8_t> wavPcm16(const std::vector<int16_t>& v) {
  Bytes b;
  for (int16_t x : v) b.i16(x);
  return b.data;
}

std::vector<uint8_t> wavPcm8(const std::vector<int8_t>& v) {
  std::vector<uint8_t> out(v.size());
  // Flipping the top bit adds 128: -128 becomes 0 and 127 becomes 255.
  for (size_t i = 0; i < v.size(); ++i) out[i] = uint8_t(v[i]) ^ 0x80;
  return out;
}

}  // namespace datakit
