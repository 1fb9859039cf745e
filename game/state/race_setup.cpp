/*
 * Turns the race-setup record into its file bytes and back, repairs values that came from outside,
 * supplies the defaults and saves the record to disk. One field walk drives both directions:
 * parsing runs it with a reader and saving with a writer, so the order of the walk is the file
 * layout. Parsing checks the length but no values, so a record read from a file has to pass
 * raceSetupValidate before its numbers index anything. The validator and the reset draw on the
 * same default tables. A save serialises first, then replaces the file, and on failure keeps the
 * record in raceSetupFileState.
 */
#include "game/state/race_setup.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "engine/core/log.h"
#include "platform/host/files.h"

namespace {

// One field list serves both directions, so reading and writing cannot drift apart; the offsets
// it lands on are pinned by the tests.
struct Reader {
  // No read is bounds-checked here: the bytes must cover the whole walk, which raceSetupParse
  // makes sure of beforehand.
  const uint8_t* p;
  size_t at = 0;
  void i32(int32_t& v) {
    // Built low byte first from single bytes, so neither the host's byte order nor an odd address
    // matters: 1F 00 00 00 reads as 31.
    uint32_t u = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
                 uint32_t(p[at + 3]) << 24;
    v = static_cast<int32_t>(u);
    at += 4;
  }
  void f64(double& v) {
    uint64_t u = 0;
    // Starts at the highest byte, so byte 0 ends up lowest; the bits are then copied, not
    // converted, into the double.
    for (int i = 7; i >= 0; --i) u = u << 8 | p[at + i];
    std::memcpy(&v, &u, 8);
    at += 8;
  }
  void bytes(void* v, size_t n) {
    std::memcpy(v, p + at, n);
    at += n;
  }
};

// Has the same member names as Reader, so that fields accepts either; the const parameters let it
// walk a const record.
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

// Rec is deduced as const when writing. Fields go one at a time because the file is packed and the
// struct is not: track sits at the odd offset 0x0F3 in the file, where the struct has padding.
// Adding, dropping or moving a line here shifts everything after it in the file.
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
  // A table takes 5 x 4 bytes of initials and 5 x 8 of times, 60 in all, so the fourteen fill 840
  // bytes, from 0x1BF up to 0x507.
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
  // Longer input is accepted and the bytes past the record are ignored.
  if (!bytes || size < RACE_SETUP_BYTES) return false;
  RaceSetupRecord r{};
  Reader rd{bytes};
  fields(rd, r);
  // Catches a field list that no longer adds up to the record size. The caller's record is
  // assigned only after this, so a failure leaves it as it was.
  if (rd.at != RACE_SETUP_BYTES) return false;
  out = r;
  return true;
}

void raceSetupWrite(const RaceSetupRecord& rec, uint8_t out[RACE_SETUP_BYTES]) {
  Writer wr{out};
  fields(wr, rec);
}

namespace {

// An element out of range takes the default of its own slot, not a shared one: a gridModel[2] of
// 11 becomes 3.
template <class T, size_t N>
void rangeOr(T (&a)[N], int32_t lo, int32_t hi, const int32_t (&def)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (a[i] < lo || a[i] > hi) a[i] = def[i];
}
void rangeOr(int32_t& v, int32_t lo, int32_t hi, int32_t def) {
  if (v < lo || v > hi) v = def;
}

bool tableHoldsBadTime(const BestTimeTable& t) {
  // NaN compares false with both limits, so only the isfinite test catches it.
  for (double v : t.time)
    if (!std::isfinite(v) || v < 0.0 || v >= 2147483648.0) return true;
  return false;
}

const int32_t kDefaultModels[GRID_SLOTS] = {0, 2, 3, 4, 5, 7, 8, 8};
const int32_t kDefaultOrder[GRID_SLOTS] = {0, 1, 2, 3, 4, 5, 6, 7};
const int32_t kDefaultKinds[GRID_SLOTS] = {0, 1, 1, 1, 1, 1, 1, 1};
const int32_t kAllAuto[GRID_SLOTS] = {1, 1, 1, 1, 1, 1, 1, 1};
const uint8_t kDefaultKeys[2][8] = {{0xCB, 0xCD, 0xC8, 0xD0, 0x35, 0x34, 0x36, 0x28},
                                    {0x2E, 0x30, 0x21, 0x2F, 0x2B, 0x2A, 0x2C, 0x1F}};

}  // namespace

void raceSetupValidate(RaceSetupRecord& r) {
  rangeOr(r.twoPlayer, 0, 1, 0);
  rangeOr(r.gameMode, 0, 3, 0);
  rangeOr(r.difficulty, 0, 3, 0);
  rangeOr(r.ghostCar, 0, 1, 1);
  rangeOr(r.obstacles, 0, 1, 1);
  rangeOr(r.gridModel, 0, CAR_MODEL_COUNT - 1, kDefaultModels);
  // The list size is known only once the list is rebuilt, which lowers a choice beyond it.
  for (int32_t& c : r.carChoice) rangeOr(c, 0, CAR_MODEL_COUNT - 1, 0);
  rangeOr(r.gridGearbox, 0, 1, kAllAuto);
  rangeOr(r.gearbox2, 0, 1, 1);
  // Only the last byte is forced to zero, so a name keeps up to 14 characters.
  for (auto& n : r.gridName) n[NAME_BYTES - 1] = 0;
  r.name2[NAME_BYTES - 1] = 0;
  rangeOr(r.track, 0, TRACK_COUNT - 1, 0);
  rangeOr(r.cdTrack, -1, 25, 0);
  rangeOr(r.cdMusic, 0, 1, 1);
  rangeOr(r.sfxVolume, 0, 10, 10);
  rangeOr(r.viewSizeMenu, 0, 3, 3);
  rangeOr(r.viewSize, 0, 3, 0);
  rangeOr(r.skidMarks, 0, 1, 1);
  rangeOr(r.smoke, 0, 1, 1);
  for (int32_t& c : r.controls) rangeOr(c, 0, 3, 0);
  for (int32_t& a : r.autoAccel) rangeOr(a, 0, 1, 0);
  rangeOr(r.gridOrder, 0, GRID_SLOTS - 1, kDefaultOrder);
  rangeOr(r.carCount, 1, GRID_SLOTS, 1);
  rangeOr(r.gridKind, 0, 2, kDefaultKinds);
  // Zero counts as an unset key and is replaced singly; the other keys of that player stay as
  // stored.
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < 8; ++k)
      if (r.keys[p][k] == 0) r.keys[p][k] = kDefaultKeys[p][k];
  // 0 passes as a role not yet set; 2 to 4 stay, while 1 or 5 becomes 0.
  if (r.netRole != 0) rangeOr(r.netRole, 2, 4, 0);
  BestTimeTable defaults[BEST_TIME_TABLES];
  DefaultBestTimes(defaults);
  for (int k = 0; k < BEST_TIME_TABLES; ++k) {
    BestTimeTable& t = r.bestTimes[k];
    if (tableHoldsBadTime(t)) t = defaults[k];
    // Without this zero, initials read as text would run on into the next entry.
    for (auto& who : t.initials) who[3] = 0;
  }
  rangeOr(r.bestTimesTrack, 0, TRACK_COUNT - 1, 0);
  rangeOr(r.bestTimesKind, 0, 1, 0);
  rangeOr(r.unlockedDifficulty, 0, 3, 0);
  rangeOr(r.bonus, 0, 1, 0);
  rangeOr(r.language, 0, 5, 5);
}

const char* const CarModelCodes[CAR_MODEL_COUNT] = {"COO", "BAN", "VAC", "ENF", "RED", "BUS",
                                                    "MON", "BUG", "SMO", "VEG", "VNT"};

void DefaultBestTimes(BestTimeTable out[BEST_TIME_TABLES]) {
  static const char* const who[TRACK_COUNT][BEST_TIME_ENTRIES] = {
      {"RUV", "BAX", "WOB", "GIL", "J W"}, {"DUN", "HOF", "LUP", "ZEB", "RUV"},
      {"YAM", "FEN", "LUP", "KAJ", "WOB"}, {"GIL", "J W", "HOF", "VIM", "QIV"},
      {"ZEB", "P F", "YAM", "RUV", "FEN"}, {"KAJ", "QIV", "ZEB", "DUN", "BAX"},
      {"VIM", "NIB", "GIL", "YAM", "P F"}};
  static const int totalBase[TRACK_COUNT] = {145, 118, 175, 203, 203, 175, 233};
  static const int lapBase[TRACK_COUNT] = {48, 39, 58, 67, 67, 58, 77};
  // The steps count from the base, not from the row before: track 0 gets totals of 145, 160, 165,
  // 170 and 175 s and laps of 48, 52, 53, 54 and 55 s, which is already best first.
  static const int totalStep[BEST_TIME_ENTRIES] = {0, 15, 20, 25, 30};
  static const int lapStep[BEST_TIME_ENTRIES] = {0, 4, 5, 6, 7};
  for (int t = 0; t < TRACK_COUNT; ++t) {
    BestTimeTable& total = out[2 * t];
    BestTimeTable& lap = out[2 * t + 1];
    total = BestTimeTable{};
    lap = BestTimeTable{};
    for (int e = 0; e < BEST_TIME_ENTRIES; ++e) {
      // Four bytes take the three characters and their terminating zero.
      std::memcpy(total.initials[e], who[t][e], 4);
      std::memcpy(lap.initials[e], who[t][e], 4);
      total.time[e] = totalBase[t] + totalStep[e];
      lap.time[e] = lapBase[t] + lapStep[e];
    }
  }
}

// Fields not assigned here keep what the record held, so a new record has to be zeroed first and
// given its times by DefaultBestTimes.
void ResetSettingsOf(RaceSetupRecord& r) {
  r.version = RACE_SETUP_VERSION;
  r.twoPlayer = 0;
  r.gameMode = 0;
  r.difficulty = 0;
  r.ghostCar = 1;
  r.obstacles = 1;
  r.reserved018 = 1;
  std::memcpy(r.gridModel, kDefaultModels, sizeof r.gridModel);
  r.reserved03C = 0;
  r.carChoice[0] = r.carChoice[1] = 0;
  std::memcpy(r.gridGearbox, kAllAuto, sizeof r.gridGearbox);
  r.gearbox2 = 1;
  std::memset(r.gridName[0], 0, NAME_BYTES);
  std::memcpy(r.gridName[0], "PL1", 4);
  std::memset(r.name2, 0, NAME_BYTES);
  std::memcpy(r.name2, "PL2", 4);
  r.track = 0;
  r.cdTrack = 0;
  r.cdMusic = 1;
  r.sfxVolume = 10;
  r.viewSizeMenu = 3;
  r.viewSize = 0;
  r.panelSize = 0;
  r.cameraFlag = 0;
  r.skidMarks = 1;
  r.smoke = 1;
  r.reserved11B = 2;
  r.reserved11F = 2;
  r.controls[0] = r.controls[1] = 0;
  r.autoAccel[0] = r.autoAccel[1] = 0;
  std::memcpy(r.gridOrder, kDefaultOrder, sizeof r.gridOrder);
  r.carCount = 1;
  r.reserved157 = 0;
  r.reserved15B = 0;
  std::memcpy(r.gridKind, kDefaultKinds, sizeof r.gridKind);
  std::memcpy(r.keys, kDefaultKeys, sizeof r.keys);
  r.reserved18F = 0;
  r.reserved193 = 0;
  std::memset(r.reserved19B, 0, NAME_BYTES);
  // Copies two characters without their zero; the memset before it supplies that.
  std::memcpy(r.reserved19B, "G1", 2);
  std::memset(r.reserved1AA, 0, NAME_BYTES);
  std::memcpy(r.reserved1AA, "12", 2);
  std::memset(r.unused1B9, 0, sizeof r.unused1B9);
  r.bestTimesTrack = 0;
  r.bestTimesKind = 0;
  r.unlockedDifficulty = 0;
  r.bonus = 0;
  r.reserved58F = 0;
  r.language = 5;
}

RaceSetupFileState raceSetupFileState;

// The pointer leads into raceSetupFileState, so a later save can change or outdate what it shows;
// ask again instead of keeping it.
const RaceSetupRecord* UnsavedRaceSetup() {
  return raceSetupFileState.unsaved ? &raceSetupFileState.record : nullptr;
}

int SaveRaceSetupFile(const RaceSetupRecord& rec) {
  uint8_t bytes[RACE_SETUP_BYTES];
  raceSetupWrite(rec, bytes);
  if (fsReplaceFile(RACE_SETUP_FILE, bytes, sizeof bytes)) {
    // Clearing the flag is enough: the old copy stays in memory, but UnsavedRaceSetup no longer
    // hands it out.
    raceSetupFileState.unsaved = false;
    return 1;
  }
  // Taken before the logging below, which may change errno itself.
  const int why = errno;
  raceSetupFileState.unsaved = true;
  // The newest refused record replaces an earlier one.
  raceSetupFileState.record = rec;
  logPrintf("Error while writing %s\n", RACE_SETUP_FILE);
  // Said once a run on the terminal: the record is written several times around each race.
  static bool told = false;
  if (!told) {
    told = true;
    std::fprintf(stderr, "%s: the settings cannot be saved: %s: %s\n", program_invocation_short_name,
                 RACE_SETUP_FILE, std::strerror(why));
  }
  return 0;
}
