/*
 * Converts a RaceSetupRecord to and from a byte image of RACE_SETUP_BYTES, with numbers stored low
 * byte first whatever the host's byte order. A single template visits the record's members and
 * hands each to a Reader or a Writer, whose cursor moves on by the width of what it handled, so
 * the order of the visits is the layout. Neither cursor checks bounds: parsing tests the size
 * beforehand, and writing relies on the caller's buffer being large enough.
 */
#include "game/frontend/race_setup.h"

#include <cstring>
#include <type_traits>

namespace {

// One field list serves both directions, so reading and writing cannot drift apart; the offsets
// it lands on are pinned by the tests.
struct Reader {
  const uint8_t* p;
  size_t at = 0;
  void i32(int32_t& v) {
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more cannot
    // overflow a signed int. Bytes 01 02 00 00 give 0x201, or 513.
    uint32_t u = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
                 uint32_t(p[at + 3]) << 24;
    v = static_cast<int32_t>(u);
    at += 4;
  }
  void f64(double& v) {
    uint64_t u = 0;
    // Starts at the highest byte, so p[at] ends up in the lowest eight bits.
    for (int i = 7; i >= 0; --i) u = u << 8 | p[at + i];
    std::memcpy(&v, &u, 8);
    at += 8;
  }
  void bytes(void* v, size_t n) {
    std::memcpy(v, p + at, n);
    at += n;
  }
};

struct Writer {
  uint8_t* p;
  size_t at = 0;
  void i32(const int32_t& v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[at++] = uint8_t(u >> (8 * i));
  }
  void f64(const double& v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) p[at++] = uint8_t(u >> (8 * i));
  }
  void bytes(const void* v, size_t n) {
    std::memcpy(p + at, v, n);
    at += n;
  }
};

// Moving, adding or resizing a line here shifts the offset of everything after it. Rec is deduced
// as const when writing.
template <class Io, class Rec>
void fields(Io& io, Rec& r) {
  auto arr = [&](auto& a) {
    for (auto& v : a) io.i32(v);
  };
  io.i32(r.version);
  io.i32(r.twoPlayer);
  io.i32(r.gameMode);
  io.i32(r.difficulty);
  io.i32(r.ghostCar);
  io.i32(r.obstacles);
  io.i32(r.reserved018);
  arr(r.gridModel);
  io.i32(r.reserved03C);
  arr(r.carChoice);
  arr(r.gridGearbox);
  io.i32(r.gearbox2);
  io.bytes(r.gridName, sizeof r.gridName);
  io.bytes(r.name2, sizeof r.name2);
  io.i32(r.track);
  io.i32(r.cdTrack);
  io.i32(r.cdMusic);
  io.i32(r.sfxVolume);
  io.i32(r.viewSizeMenu);
  io.i32(r.viewSize);
  io.i32(r.panelSize);
  io.i32(r.cameraFlag);
  io.i32(r.skidMarks);
  io.i32(r.smoke);
  io.i32(r.reserved11B);
  io.i32(r.reserved11F);
  arr(r.controls);
  arr(r.autoAccel);
  arr(r.gridOrder);
  io.i32(r.carCount);
  io.i32(r.reserved157);
  io.i32(r.reserved15B);
  arr(r.gridKind);
  io.bytes(r.keys, sizeof r.keys);
  io.i32(r.reserved18F);
  io.i32(r.reserved193);
  io.i32(r.netRole);
  io.bytes(r.reserved19B, sizeof r.reserved19B);
  io.bytes(r.reserved1AA, sizeof r.reserved1AA);
  io.bytes(r.unused1B9, sizeof r.unused1B9);
  for (auto& t : r.bestTimes) {
    io.bytes(t.initials, sizeof t.initials);
    for (auto& v : t.time) io.f64(v);
  }
  arr(r.pageItem);
  io.i32(r.bestTimesTrack);
  io.i32(r.bestTimesKind);
  io.i32(r.unlockedDifficulty);
  io.i32(r.bonus);
  io.i32(r.reserved58F);
  io.i32(r.language);
}

}  // namespace

bool raceSetupParse(const uint8_t* bytes, size_t size, RaceSetupRecord& out) {
  // Longer input is accepted and its tail ignored.
  if (!bytes || size < RACE_SETUP_BYTES) return false;
  RaceSetupRecord r{};
  Reader rd{bytes};
  fields(rd, r);
  // Catches a field list whose total width no longer matches the constant; `out` is still
  // untouched at this point.
  if (rd.at != RACE_SETUP_BYTES) return false;
  out = r;
  return true;
}

void raceSetupWrite(const RaceSetupRecord& rec, uint8_t out[RACE_SETUP_BYTES]) {
  Writer wr{out};
  fields(wr, rec);
}
