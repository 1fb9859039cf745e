/*
 * Packs each race message by appending its fields in wire order behind a 32-bit type word. The
 * fixed messages supply their own type, while the signal and raw ones take it from the caller.
 */
#include "datakit/netmsg.h"

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> netSignalMsg(uint32_t type) { return Bytes().u32(type).data; }

std::vector<uint8_t> netPlayerNumberMsg(uint32_t number) { return Bytes().u32(1).u32(number).data; }

std::vector<uint8_t> netClientCarMsg(uint32_t model, uint32_t kind, const std::string& name) {
  return Bytes().u32(7).u32(model).u32(kind).text(name, 15).data;
}

std::vector<uint8_t> netSetupMsg(const NetSetupFields& f) {
  Bytes b;
  b.u32(6).i32(f.track).i32(f.cup).i32(f.obstacles).i32(f.mode).i32(f.carCount).i32(f.playerCount);
  for (int32_t v : f.kind) b.i32(v);
  for (int32_t v : f.model) b.i32(v);
  for (int32_t v : f.order) b.i32(v);
  // Fixed 15-byte names keep the size constant: 28 + 96 + 120 = 244 bytes.
  for (const std::string& n : f.names) b.text(n, 15);
  return b.data;
}

std::vector<uint8_t> netCarStateMsg(const NetCarStateFields& f) {
  Bytes b;
  b.u32(5).i16(f.car).i16(f.state).i16(f.notice).i16(f.noticePlayer);
  for (double v : f.values) b.f64(v);
  b.u32(f.word).f64(f.sway[0]).f64(f.sway[1]);
  for (int8_t v : f.bytes) b.i8(v);
  return b.data;
}

std::vector<uint8_t> netRawMsg(uint32_t type, size_t size, uint8_t fill) {
  Bytes b;
  // Type bytes go out lowest first, and a size below 4 cuts them: type 0x0105 at size 2 gives 05
  // 01.
  for (size_t i = 0; i < size; ++i) b.u8(i < 4 ? uint8_t(type >> (8 * i)) : fill);
  return b.data;
}

}  // namespace datakit
