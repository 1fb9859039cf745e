// The race-setup record: everything the front end and the race hand each other, stored unchanged
// as skd_win.mvl. The struct keeps every byte of the 1431 (reserved and unused ones too) so that a
// record read and written again is the same file; the serialisers below are the only way in or out.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t RACE_SETUP_VERSION = 31;
constexpr size_t RACE_SETUP_BYTES = 1431;
constexpr size_t BEST_TIME_TABLE_BYTES = 60;
constexpr int BEST_TIME_TABLES = 14;
constexpr int BEST_TIME_ENTRIES = 5;
constexpr int GRID_SLOTS = 8;
constexpr int NAME_BYTES = 15;
constexpr int PAGE_ITEM_SLOTS = 30;
constexpr int TRACK_COUNT = 7;
constexpr int CAR_MODEL_COUNT = 11;
constexpr const char* RACE_SETUP_FILE = "skd_win.mvl";

// Five entries, best first: initials up to three characters, time in seconds.
struct BestTimeTable {
  char initials[BEST_TIME_ENTRIES][4];
  double time[BEST_TIME_ENTRIES];
};

struct RaceSetupRecord {
  int32_t version;                         // 0x000
  int32_t twoPlayer;                       // 0x004
  int32_t gameMode;                        // 0x008  0 championship .. 3 pursuit
  int32_t difficulty;                      // 0x00C  cup in a championship; 3 mirrors
  int32_t ghostCar;                        // 0x010
  int32_t obstacles;                       // 0x014
  int32_t reserved018;                     // 0x018
  int32_t gridModel[GRID_SLOTS];           // 0x01C
  int32_t reserved03C;                     // 0x03C
  int32_t carChoice[2];                    // 0x040  index into SelectableCars, not a model
  int32_t gridGearbox[GRID_SLOTS];         // 0x048  0 manual, 1 auto
  int32_t gearbox2;                        // 0x068
  char gridName[GRID_SLOTS][NAME_BYTES];   // 0x06C
  char name2[NAME_BYTES];                  // 0x0E4
  int32_t track;                           // 0x0F3  race number in a championship
  int32_t cdTrack;                         // 0x0F7  -1 random, 0 the track's own
  int32_t cdMusic;                         // 0x0FB
  int32_t sfxVolume;                       // 0x0FF
  int32_t viewSizeMenu;                    // 0x103
  int32_t viewSize;                        // 0x107
  int32_t panelSize;                       // 0x10B
  int32_t cameraFlag;                      // 0x10F
  int32_t skidMarks;                       // 0x113
  int32_t smoke;                           // 0x117
  int32_t reserved11B;                     // 0x11B
  int32_t reserved11F;                     // 0x11F
  int32_t controls[2];                     // 0x123
  int32_t autoAccel[2];                    // 0x12B
  int32_t gridOrder[GRID_SLOTS];           // 0x133
  int32_t carCount;                        // 0x153
  int32_t reserved157;                     // 0x157
  int32_t reserved15B;                     // 0x15B
  int32_t gridKind[GRID_SLOTS];            // 0x15F  0 local, 1 computer, 2 remote
  uint8_t keys[2][8];                      // 0x17F
  int32_t reserved18F;                     // 0x18F
  int32_t reserved193;                     // 0x193
  int32_t netRole;                         // 0x197  2 local, 3 host, 4 client
  char reserved19B[NAME_BYTES];            // 0x19B
  char reserved1AA[NAME_BYTES];            // 0x1AA
  uint8_t unused1B9[6];                    // 0x1B9
  BestTimeTable bestTimes[BEST_TIME_TABLES];  // 0x1BF  2t total, 2t+1 lap of track t
  int32_t pageItem[PAGE_ITEM_SLOTS];       // 0x507
  int32_t bestTimesTrack;                  // 0x57F
  int32_t bestTimesKind;                   // 0x583
  int32_t unlockedDifficulty;              // 0x587
  int32_t bonus;                           // 0x58B
  int32_t reserved58F;                     // 0x58F
  int32_t language;                        // 0x593
};

// Reads the record from exactly RACE_SETUP_BYTES bytes; false (record untouched) when fewer are
// given. No field is checked here: raceSetupValidate does that.
bool raceSetupParse(const uint8_t* bytes, size_t size, RaceSetupRecord& out);
// Writes the record's 1431 bytes.
void raceSetupWrite(const RaceSetupRecord& rec, uint8_t out[RACE_SETUP_BYTES]);

// Puts every field outside its range of values back to its default: a record read from a file
// is outside input. Texts get their terminating zero, a best-time table holding a time that is
// not finite, negative or of 2^31 s or more becomes its default table. Reserved fields and the
// menu positions (the page tables own their ranges) are kept.
void raceSetupValidate(RaceSetupRecord& rec);

// ---- The defaults and the file ----

// The three-letter driver code of car models 0..10.
extern const char* const CarModelCodes[CAR_MODEL_COUNT];

// The fourteen default tables (2t total times, 2t + 1 lap times of track t).
void DefaultBestTimes(BestTimeTable out[BEST_TIME_TABLES]);
// Writes the defaults into a record: every field that has one, but not gridName[1..7], netRole,
// bestTimes or pageItem.
void ResetSettingsOf(RaceSetupRecord& rec);

// Writes a record as skd_win.mvl: into a temporary file, flushed, then renamed over the old one,
// so a failed write keeps the old file (and logs a line). 1 on success, 0 on failure.
int SaveRaceSetupFile(const RaceSetupRecord& rec);

// What the saves left: after a failed one the file is older than the game's choices (a folder
// that cannot be written), so the record is kept here until a save succeeds, and whoever reads
// skd_win.mvl back takes this copy instead. Tests put it back with raceSetupFileState = {}.
struct RaceSetupFileState {
  bool unsaved = false;
  RaceSetupRecord record{};
};
extern RaceSetupFileState raceSetupFileState;

// The record the last save could not write, or null when the file holds the last one saved.
const RaceSetupRecord* UnsavedRaceSetup();
