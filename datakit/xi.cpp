#include "datakit/xi.h"

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> xiInstrument(const XiSample& s) {
  uint32_t bytes = uint32_t(s.values.size()) * (s.sixteenBit ? 2 : 1);
  uint32_t written = s.lengthOverride >= 0 ? uint32_t(s.lengthOverride) : bytes;
  Bytes b;
  b.chars("Extended Instrument: ").text("datakit instrument", 22).u8(0x1A).text("datakit", 20);
  b.u16(0x0102);
  b.zeros(96);             // note-to-sample table: every note plays sample 0
  b.zeros(48).zeros(48);   // volume and panning envelopes
  b.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);  // point counts, sustain and loop points
  b.u8(0).u8(0);           // envelope types
  b.u8(0).u8(0).u8(0).u8(0);  // vibrato
  b.u16(0);                // fade-out
  b.zeros(22);
  b.u16(1);                // one sample
  // Sample header at 298, 40 bytes.
  b.u32(written).u32(s.loopStart).u32(s.loopLength).u8(64).u8(0);
  b.u8(uint8_t(s.loopType | (s.sixteenBit ? 0x10 : 0))).u8(128).u8(0).u8(0).text("sample", 22);
  // Data: each value stored as the difference to the one before.
  int32_t prev = 0;
  for (int16_t v : s.values) {
    int32_t d = v - prev;
    prev = v;
    if (s.sixteenBit)
      b.u16(uint16_t(d));
    else
      b.u8(uint8_t(d));
  }
  return b.data;
}

}  // namespace datakit
