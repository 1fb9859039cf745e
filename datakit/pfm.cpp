/*
 * Builds a vector animation file in memory through chained calls. PfmFrame packs drawing records
 * into opcode groups, and PfmFile::frame wraps the finished stream as a chunk. PfmFile appends
 * chunks in call order, so the caller decides the layout. Both bytes() methods add the end marker
 * to a copy, which leaves the object open to more calls.
 */
#include "datakit/pfm.h"

#include "datakit/bytes.h"

namespace datakit {

namespace {
// Low byte first. The int32_t parameter takes signed and unsigned 16-bit values alike, and higher
// bits are dropped: -2 gives FE FF.
void put16(std::vector<uint8_t>& v, int32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(uint32_t(x) >> 8));
}
}  // namespace

void PfmFrame::record(uint8_t opcode, const std::vector<uint8_t>& bytes) {
  // A new group starts when the opcode changes or the one-byte count is full: 300 lines in a row
  // become groups of 255 and 45. With no group open, open_ is -1, which equals no opcode, so the
  // test stops before countAt_ is used.
  if (open_ != opcode || stream_[countAt_] == 255) {
    stream_.push_back(opcode);
    countAt_ = stream_.size();
    stream_.push_back(0);
    open_ = opcode;
  }
  ++stream_[countAt_];
  stream_.insert(stream_.end(), bytes.begin(), bytes.end());
  ++records_;
}

PfmFrame& PfmFrame::sprite(int16_t def, uint16_t xScale, uint16_t yScale, int16_t v) {
  std::vector<uint8_t> r;
  put16(r, def), put16(r, xScale), put16(r, yScale), put16(r, v);
  record(7, r);
  return *this;
}
PfmFrame& PfmFrame::line(int16_t a, int16_t b, uint8_t colour) {
  std::vector<uint8_t> r;
  put16(r, a), put16(r, b), r.push_back(colour);
  record(11, r);
  return *this;
}
PfmFrame& PfmFrame::skipped(const uint8_t rec[7]) {
  record(13, std::vector<uint8_t>(rec, rec + 7));
  return *this;
}
PfmFrame& PfmFrame::flat(int16_t a, int16_t b, int16_t c, uint8_t colour) {
  std::vector<uint8_t> r;
  put16(r, a), put16(r, b), put16(r, c), r.push_back(colour);
  record(15, r);
  return *this;
}
PfmFrame& PfmFrame::textured(int16_t a, int16_t b, int16_t c, int16_t def) {
  std::vector<uint8_t> r;
  put16(r, a), put16(r, b), put16(r, c), put16(r, def);
  record(17, r);
  return *this;
}
PfmFrame& PfmFrame::texturedWithParameter(int16_t a, int16_t b, int16_t c, int16_t def) {
  std::vector<uint8_t> r;
  // The closing zero byte makes this record 9 bytes long, against 8 for opcode 17.
  put16(r, a), put16(r, b), put16(r, c), put16(r, def), r.push_back(0);
  record(18, r);
  return *this;
}
PfmFrame& PfmFrame::translucent(int16_t a, int16_t b, int16_t c, uint8_t colour, uint8_t table) {
  std::vector<uint8_t> r;
  put16(r, a), put16(r, b), put16(r, c), r.push_back(colour), r.push_back(table);
  record(19, r);
  return *this;
}
PfmFrame& PfmFrame::raw(const std::vector<uint8_t>& bytes) {
  stream_.insert(stream_.end(), bytes.begin(), bytes.end());
  // Closes the group, so the next record writes a fresh header after these bytes instead of
  // raising the count of a group before them.
  open_ = -1;
  return *this;
}
PfmFrame& PfmFrame::withoutEnd() {
  end_ = false;
  return *this;
}
std::vector<uint8_t> PfmFrame::bytes() const {
  std::vector<uint8_t> out = stream_;
  if (end_) out.push_back(255);
  return out;
}

PfmFile& PfmFile::chunk(const std::string& tag, const std::vector<uint8_t>& payload, int64_t size) {
  Bytes b;
  // A negative size means the real payload length; any other value goes into the header while the
  // payload stays whole.
  b.text(tag, 4).u32(size < 0 ? uint32_t(payload.size()) : uint32_t(size)).raw(payload);
  data_.insert(data_.end(), b.data.begin(), b.data.end());
  return *this;
}
PfmFile& PfmFile::vertices(const std::vector<PfmVertex>& v) {
  Bytes b;
  for (const auto& p : v) b.i16(p.x).i16(p.y);
  return chunk("qu01", b.data);
}
PfmFile& PfmFile::triangles(const std::vector<PfmTriangleDef>& d) {
  Bytes b;
  for (const auto& t : d) b.u16(t.s0).u16(t.t0).u16(t.s1).u16(t.t1).u16(t.s2).u16(t.t2).u32(t.page);
  return chunk("qu02", b.data);
}
PfmFile& PfmFile::sprites(const std::vector<PfmSpriteDef>& d) {
  Bytes b;
  // The last zero word pads the record to 16 bytes.
  for (const auto& s : d) b.i16(s.halfWidth).i16(s.halfHeight).u16(s.s0).u16(s.t0).u16(s.s1).u16(s.t1).u16(s.page).u16(0);
  return chunk("qu03", b.data);
}
PfmFile& PfmFile::frame(const PfmFrame& f) {
  ++frames_;
  return chunk("qu00", f.bytes());
}
PfmFile& PfmFile::withoutEnd() {
  end_ = false;
  return *this;
}
std::vector<uint8_t> PfmFile::bytes() const {
  std::vector<uint8_t> out = data_;
  if (end_) {
    Bytes b;
    b.chars("quxx").u32(0);
    out.insert(out.end(), b.data.begin(), b.data.end());
  }
  return out;
}

}  // namespace datakit
