// The race-setup file (skd_win.mvl): 1431 bytes, fields at fixed offsets, little-endian. Built
// from field values; fields start at the defaults a new player's front end would write.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

constexpr size_t kSetupBytes = 1431;

struct SetupBestTable {
  std::array<std::string, 5> initials;
  std::array<double, 5> time{};
};

// The fourteen tables a new player's file holds: 2t total times, 2t + 1 lap times of track t.
std::array<SetupBestTable, 14> defaultSetupBestTimes();

struct SetupFile {
  int32_t version = 31;
  int32_t twoPlayer = 0, gameMode = 0, difficulty = 0, ghostCar = 1, obstacles = 1;
  std::array<int32_t, 8> gridModel{0, 2, 3, 4, 5, 7, 8, 8};
  std::array<int32_t, 2> carChoice{0, 0};
  std::array<int32_t, 8> gridGearbox{1, 1, 1, 1, 1, 1, 1, 1};
  int32_t gearbox2 = 1;
  std::array<std::string, 8> gridName{"PL1"};
  std::string name2 = "PL2";
  int32_t track = 0, cdTrack = 0, cdMusic = 1, sfxVolume = 10, viewSizeMenu = 3, viewSize = 0;
  int32_t panelSize = 0, cameraFlag = 0, skidMarks = 1, smoke = 1;
  std::array<int32_t, 2> controls{0, 0}, autoAccel{0, 0};
  std::array<int32_t, 8> gridOrder{0, 1, 2, 3, 4, 5, 6, 7};
  int32_t carCount = 1;
  std::array<int32_t, 8> gridKind{0, 1, 1, 1, 1, 1, 1, 1};
  std::array<std::array<uint8_t, 8>, 2> keys{{{0xCB, 0xCD, 0xC8, 0xD0, 0x35, 0x34, 0x36, 0x28},
                                              {0x2E, 0x30, 0x21, 0x2F, 0x2B, 0x2A, 0x2C, 0x1F}}};
  int32_t netRole = 0;
  std::array<SetupBestTable, 14> bestTimes = defaultSetupBestTimes();
  std::array<int32_t, 30> pageItem{};
  int32_t bestTimesTrack = 0, bestTimesKind = 0, unlockedDifficulty = 0, bonus = 0;
  int32_t language = 5;
  // Fields nobody reads, written as a new front end writes them.
  int32_t reserved018 = 1, reserved03C = 0, reserved11B = 2, reserved11F = 2, reserved157 = 0;
  int32_t reserved15B = 0, reserved18F = 0, reserved193 = 0, reserved58F = 0;
  std::string text19B = "G1", text1AA = "12";
};

// The file's bytes; length cuts or zero-extends them (short and long files for fixtures).
std::vector<uint8_t> writeSetup(const SetupFile& f, size_t length = kSetupBytes);

// Offsets of the fields tests poke at directly.
constexpr size_t kSetupCarCount = 0x153;
constexpr size_t kSetupNetRole = 0x197;
constexpr size_t kSetupBestTimes = 0x1BF;

}  // namespace datakit
