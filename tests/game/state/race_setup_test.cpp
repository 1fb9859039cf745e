// The race-setup record's bytes: where each field lies, and that a read and a write keep a file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datakit/setup.h"
#include "game/state/race_setup.h"
#include "game/state/race_state.h"

namespace {

// Builds the value from single bytes, low byte first, because many fields lie at odd offsets such
// as 0x0F3. The shifts are unsigned so that a top byte of 0x80 or more does not overflow.
int32_t i32At(const uint8_t* p, size_t at) {
  return int32_t(uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
                 uint32_t(p[at + 3]) << 24);
}
double f64At(const uint8_t* p, size_t at) {
  uint64_t u = 0;
  // Starts from the highest byte, so the byte at the lowest address ends up in the low bits.
  for (int i = 7; i >= 0; --i) u = u << 8 | p[at + i];
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

TEST(RaceSetupBytes, EveryByteSurvivesAReadAndAWrite) {
  // Bytes no field value would hold, reserved and unused ones included.
  std::vector<uint8_t> in(RACE_SETUP_BYTES);
  uint32_t s = 12345;
  // A fixed seed gives the same bytes on each run. They fit no field's range, so the round trip
  // holds only if parsing neither clamps nor drops anything.
  for (auto& b : in) b = uint8_t((s = s * 1103515245u + 12345u) >> 16);
  RaceSetupRecord r{};
  ASSERT_TRUE(raceSetupParse(in.data(), in.size(), r));
  uint8_t out[RACE_SETUP_BYTES];
  raceSetupWrite(r, out);
  EXPECT_EQ(0, std::memcmp(in.data(), out, RACE_SETUP_BYTES));
}

TEST(RaceSetupBytes, FieldsLieAtTheirOffsets) {
  RaceSetupRecord r{};
  r.version = 31;
  r.gameMode = 2;
  // Many fields are given their own offset as value, so a field written to the wrong place can be
  // told from the number found there.
  r.reserved018 = 0x18;
  r.gridModel[0] = 7;
  // The first and last elements are both set to pin down the array's stride: 0x1C + 7 * 4 = 0x38.
  r.gridModel[7] = 9;
  r.carChoice[1] = 0x44;
  r.gearbox2 = 0x68;
  std::strcpy(r.gridName[0], "ABC");
  std::strcpy(r.gridName[7], "XYZ");
  std::strcpy(r.name2, "QQ");
  r.track = 0xF3;
  r.cdTrack = -1;
  r.smoke = 0x117;
  r.controls[1] = 0x127;
  r.gridOrder[7] = 0x14F;
  r.carCount = 6;
  r.gridKind[0] = 0x15F;
  // Keys are single bytes, eight per player, so keys[1][7] lies 15 bytes after keys[0][0].
  r.keys[0][0] = 0xCB;
  r.keys[1][7] = 0x1F;
  r.netRole = NET_ROLE_LOCAL;
  r.reserved1AA[0] = 'Z';
  r.unused1B9[5] = 0xEE;
  std::strcpy(r.bestTimes[0].initials[0], "RUV");
  // A track's entry is 60 bytes: 20 bytes of initials, then five doubles. Track 0's first time is
  // therefore at 0x1BF + 20 = 0x1D3 and track 1's at 0x1D3 + 60 = 0x20F.
  r.bestTimes[0].time[0] = 145.0;
  r.bestTimes[13].time[4] = 84.5;
  r.bestTimes[1].time[0] = 48.0;
  r.pageItem[0] = 0x507;
  r.pageItem[29] = 0x57B;
  r.bestTimesTrack = 6;
  r.unlockedDifficulty = 3;
  r.reserved58F = 0x58F;
  r.language = 5;
  uint8_t b[RACE_SETUP_BYTES];
  raceSetupWrite(r, b);
  struct Case { size_t at; int32_t v; };
  for (const Case& c : {Case{0x000, 31}, Case{0x008, 2}, Case{0x018, 0x18}, Case{0x01C, 7},
                        Case{0x038, 9}, Case{0x044, 0x44}, Case{0x068, 0x68}, Case{0x0F3, 0xF3},
                        Case{0x0F7, -1}, Case{0x117, 0x117}, Case{0x127, 0x127}, Case{0x14F, 0x14F},
                        Case{0x153, 6}, Case{0x15F, 0x15F}, Case{0x197, 2}, Case{0x507, 0x507},
                        Case{0x57B, 0x57B}, Case{0x57F, 6}, Case{0x587, 3}, Case{0x58F, 0x58F},
                        Case{0x593, 5}})
    EXPECT_EQ(i32At(b, c.at), c.v) << std::hex << c.at;
  // Four bytes are compared so that the terminating zero is checked too. Names are 15 bytes apart.
  EXPECT_EQ(0, std::memcmp(b + 0x06C, "ABC", 4));
  EXPECT_EQ(0, std::memcmp(b + 0x06C + 15 * 7, "XYZ", 4));
  EXPECT_EQ(0, std::memcmp(b + 0x0E4, "QQ", 3));
  EXPECT_EQ(b[0x17F], 0xCB);
  EXPECT_EQ(b[0x18E], 0x1F);
  EXPECT_EQ(b[0x1AA], 'Z');
  EXPECT_EQ(b[0x1BE], 0xEE);
  EXPECT_EQ(0, std::memcmp(b + 0x1BF, "RUV", 4));
  EXPECT_EQ(f64At(b, 0x1D3), 145.0);  // the best total time of track 0
  EXPECT_EQ(f64At(b, 0x20F), 48.0);   // and its best lap
  EXPECT_EQ(f64At(b, 0x1BF + 60 * 13 + 20 + 32), 84.5);
}

TEST(RaceSetupBytes, AShortBufferIsRefusedAndTheRecordKept) {
  std::vector<uint8_t> in = datakit::writeSetup(datakit::SetupFile{}, RACE_SETUP_BYTES - 1);
  RaceSetupRecord r{};
  // A marker that a refused parse must leave alone; both refusals are made before it is checked.
  r.carCount = 4;
  EXPECT_FALSE(raceSetupParse(in.data(), in.size(), r));
  // A null buffer is refused even when the stated size is right.
  EXPECT_FALSE(raceSetupParse(nullptr, RACE_SETUP_BYTES, r));
  EXPECT_EQ(r.carCount, 4);
}

TEST(RaceSetupBytes, TheKitsDefaultFileReadsAsTheDefaults) {
  std::vector<uint8_t> in = datakit::writeSetup(datakit::SetupFile{});
  // Stops the test on a wrong size, since the final comparison reads RACE_SETUP_BYTES from this
  // buffer.
  ASSERT_EQ(in.size(), RACE_SETUP_BYTES);
  RaceSetupRecord r{};
  ASSERT_TRUE(raceSetupParse(in.data(), in.size(), r));
  EXPECT_EQ(r.version, 31);
  EXPECT_EQ(r.ghostCar, 1);
  EXPECT_EQ(r.reserved018, 1);
  // Samples are taken inside and at the end of arrays as well as at the start, so a wrong stride
  // shows even where the first element is right.
  EXPECT_EQ(r.gridModel[6], 8);
  EXPECT_EQ(r.gridGearbox[7], 1);
  EXPECT_STREQ(r.gridName[0], "PL1");
  EXPECT_STREQ(r.name2, "PL2");
  EXPECT_EQ(r.sfxVolume, 10);
  EXPECT_EQ(r.viewSizeMenu, 3);
  EXPECT_EQ(r.reserved11F, 2);
  EXPECT_EQ(r.gridOrder[5], 5);
  EXPECT_EQ(r.gridKind[1], 1);
  EXPECT_EQ(r.keys[0][6], 0x36);
  EXPECT_EQ(r.keys[1][4], 0x2B);
  EXPECT_STREQ(r.reserved19B, "G1");
  EXPECT_STREQ(r.bestTimes[12].initials[1], "NIB");
  EXPECT_EQ(r.bestTimes[12].time[4], 263.0);
  EXPECT_EQ(r.bestTimes[13].time[4], 84.0);
  EXPECT_EQ(r.language, 5);
  uint8_t out[RACE_SETUP_BYTES];
  raceSetupWrite(r, out);
  EXPECT_EQ(0, std::memcmp(in.data(), out, RACE_SETUP_BYTES));
}

}  // namespace
