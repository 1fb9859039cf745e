/*
 * Builds the race-setup file from a SetupFile. writeSetup zeroes a full-size buffer, patches each
 * field in at its fixed offset, and only then cuts or extends the result. The default best times
 * computed here fill the tables of a new SetupFile.
 */
#include "datakit/setup.h"

#include "datakit/bytes.h"

namespace datakit {

std::array<SetupBestTable, 14> defaultSetupBestTimes() {
  struct Track { const char* who[5]; double total, lap; };
  static const Track tracks[7] = {
      {{"RUV", "BAX", "WOB", "GIL", "J W"}, 145, 48}, {{"DUN", "HOF", "LUP", "ZEB", "RUV"}, 118, 39},
      {{"YAM", "FEN", "LUP", "KAJ", "WOB"}, 175, 58}, {{"GIL", "J W", "HOF", "VIM", "QIV"}, 203, 67},
      {{"ZEB", "P F", "YAM", "RUV", "FEN"}, 203, 67}, {{"KAJ", "QIV", "ZEB", "DUN", "BAX"}, 175, 58},
      {{"VIM", "NIB", "GIL", "YAM", "P F"}, 233, 77}};
  // Added to a track's best times: the first track's totals run 145, 160, 165, 170, 175 and its
  // laps 48, 52, 53, 54, 55.
  static const double totalStep[5] = {0, 15, 20, 25, 30}, lapStep[5] = {0, 4, 5, 6, 7};
  std::array<SetupBestTable, 14> t{};
  for (int k = 0; k < 7; ++k)
    for (int e = 0; e < 5; ++e) {
      // Both tables of a track share one set of initials.
      t[2 * k].initials[e] = t[2 * k + 1].initials[e] = tracks[k].who[e];
      t[2 * k].time[e] = tracks[k].total + totalStep[e];
      t[2 * k + 1].time[e] = tracks[k].lap + lapStep[e];
    }
  return t;
}

std::vector<uint8_t> writeSetup(const SetupFile& f, size_t length) {
  Bytes b;
  b.zeros(kSetupBytes);
  auto put = [&](size_t at, int32_t v) { b.putU32(at, static_cast<uint32_t>(v)); };
  auto putArr = [&](size_t at, const auto& a) {
    for (size_t i = 0; i < a.size(); ++i) put(at + 4 * i, a[i]);
  };
  // Texts are cut to leave their zero byte.
  auto putText = [&](size_t at, const std::string& s, size_t width) {
    // Width 15 keeps at most 14 characters; the zero after them comes from the cleared buffer.
    for (size_t i = 0; i + 1 < width && i < s.size(); ++i) b.data[at + i] = uint8_t(s[i]);
  };
  put(0x000, f.version);
  put(0x004, f.twoPlayer);
  put(0x008, f.gameMode);
  put(0x00C, f.difficulty);
  put(0x010, f.ghostCar);
  put(0x014, f.obstacles);
  put(0x018, f.reserved018);
  putArr(0x01C, f.gridModel);
  put(0x03C, f.reserved03C);
  putArr(0x040, f.carChoice);
  putArr(0x048, f.gridGearbox);
  put(0x068, f.gearbox2);
  for (size_t i = 0; i < 8; ++i) putText(0x06C + 15 * i, f.gridName[i], 15);
  putText(0x0E4, f.name2, 15);
  // From here on integers sit at unaligned offsets, because nine 15-byte texts come before them.
  put(0x0F3, f.track);
  put(0x0F7, f.cdTrack);
  put(0x0FB, f.cdMusic);
  put(0x0FF, f.sfxVolume);
  put(0x103, f.viewSizeMenu);
  put(0x107, f.viewSize);
  put(0x10B, f.panelSize);
  put(0x10F, f.cameraFlag);
  put(0x113, f.skidMarks);
  put(0x117, f.smoke);
  put(0x11B, f.reserved11B);
  put(0x11F, f.reserved11F);
  putArr(0x123, f.controls);
  putArr(0x12B, f.autoAccel);
  putArr(0x133, f.gridOrder);
  put(0x153, f.carCount);
  put(0x157, f.reserved157);
  put(0x15B, f.reserved15B);
  putArr(0x15F, f.gridKind);
  for (size_t p = 0; p < 2; ++p)
    for (size_t k = 0; k < 8; ++k) b.data[0x17F + 8 * p + k] = f.keys[p][k];
  put(0x18F, f.reserved18F);
  put(0x193, f.reserved193);
  put(0x197, f.netRole);
  putText(0x19B, f.text19B, 15);
  putText(0x1AA, f.text1AA, 15);
  for (size_t k = 0; k < 14; ++k) {
    // A table takes 60 bytes: five 4-byte initials, then five 8-byte times from offset 20. Table 1
    // starts at 0x1BF + 60 = 0x1FB.
    size_t at = 0x1BF + 60 * k;
    for (size_t e = 0; e < 5; ++e) {
      putText(at + 4 * e, f.bestTimes[k].initials[e], 4);
      uint64_t bits;
      // Copies the double's bit pattern, which then goes out as two words, the low one first.
      std::memcpy(&bits, &f.bestTimes[k].time[e], 8);
      b.putU32(at + 20 + 8 * e, static_cast<uint32_t>(bits));
      b.putU32(at + 24 + 8 * e, static_cast<uint32_t>(bits >> 32));
    }
  }
  putArr(0x507, f.pageItem);
  put(0x57F, f.bestTimesTrack);
  put(0x583, f.bestTimesKind);
  put(0x587, f.unlockedDifficulty);
  put(0x58B, f.bonus);
  put(0x58F, f.reserved58F);
  put(0x593, f.language);
  // Comes last because the writes above need all 1431 bytes, even when a shorter file is wanted.
  b.data.resize(length, 0);
  return b.data;
}

}  // namespace datakit
