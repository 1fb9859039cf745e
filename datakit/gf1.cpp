#include "datakit/gf1.h"

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> gf1Patch(const Gf1Wave& w) {
  uint32_t waveSize = w.waveSizeOverride >= 0 ? uint32_t(w.waveSizeOverride) : uint32_t(w.data.size());
  Bytes b;
  // File header, 129 bytes.
  b.chars("GF1PATCH110").u8(0).chars("ID#000002").u8(0).text("datakit patch", 60);
  b.u8(1).u8(14).u8(0).u16(1).u16(127).u32(waveSize + 96).zeros(36);
  // Instrument, 63 bytes.
  b.u16(0).text("demo", 16).u32(waveSize + 96 + 47).u8(1).zeros(40);
  // Layer, 47 bytes.
  b.u8(0).u8(0).u32(waveSize + 96).u8(1).zeros(40);
  // Wave header, 96 bytes.
  b.text("wave", 7).u8(0).u32(waveSize).u32(w.loopStart).u32(w.loopEnd).u16(w.rate);
  b.u32(20000).u32(8000000).u32(261625).i16(0).u8(7);
  b.fill(6, 63).fill(6, 250);  // envelope rates and offsets
  b.zeros(3).zeros(3);         // tremolo, vibrato
  b.u8(w.modes).u16(60).u16(1024).zeros(36);
  b.raw(w.data);
  return b.data;
}

}  // namespace datakit
