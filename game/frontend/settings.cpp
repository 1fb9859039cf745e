// The front end's copy of the race-setup record: its defaults, its loading at every front-end
// entry and the car models the car pages offer.
#include "game/frontend/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "game/frontend/pages.h"
#include "platform/host/files.h"

RaceSetupRecord frontEndSetup{};
int32_t SelectableCars[CAR_MODEL_COUNT] = {};
int32_t SelectableCarCount = 0;

void ResetSettings() { ResetSettingsOf(frontEndSetup); }

void LoadFrontEndSetup() {
  RaceSetupRecord& r = frontEndSetup;
  ResetSettings();
  // The menu positions: where the English pages stand now (their own start at the first entry).
  for (int k = 0; k < PAGE_ITEM_SLOTS; ++k) r.pageItem[k] = 0;
  for (int k = 0; k < MENU_PAGE_SLOTS; ++k)
    if (const MenuPage* page = LanguagePageTables[0][k]) r.pageItem[k] = page->currentItem;
  DefaultBestTimes(r.bestTimes);

  if (const RaceSetupRecord* unsaved = UnsavedRaceSetup()) {
    // A save failed: the record in memory is newer than the file (if there is one).
    r = *unsaved;
  } else if (FILE* f = fsOpen(RACE_SETUP_FILE, "rb")) {
    uint8_t bytes[RACE_SETUP_BYTES];
    size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    uint32_t version = got >= 4 ? uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                      uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24
                                : 0;
    bool kept = false;
    if (version == uint32_t(RACE_SETUP_VERSION)) {
      // A short file replaces only the bytes it holds: lay them over the defaults' bytes.
      uint8_t merged[RACE_SETUP_BYTES];
      raceSetupWrite(r, merged);
      std::memcpy(merged, bytes, got);
      RaceSetupRecord read{};
      if (raceSetupParse(merged, sizeof merged, read)) {
        raceSetupValidate(read);
        r = read;
        kept = true;
      }
    }
    // The player's settings are lost: the terminal says so (a missing file is a first run).
    if (!kept) {
      logPrintf("%s is damaged; the settings start from their defaults\n", RACE_SETUP_FILE);
      std::fprintf(stderr, "%s: %s is damaged (not a settings file of version %d); the settings start from their defaults\n",
                   program_invocation_short_name, RACE_SETUP_FILE, RACE_SETUP_VERSION);
    } else if (got < sizeof bytes) {
      logPrintf("%s is short; the settings it lacks take their defaults\n", RACE_SETUP_FILE);
      std::fprintf(stderr, "%s: %s is short (%zu of %zu bytes); the settings it lacks take their defaults\n",
                   program_invocation_short_name, RACE_SETUP_FILE, got, sizeof bytes);
    }
  }

  r.viewSizeMenu = 3 - r.viewSize;
  if (r.difficulty > r.unlockedDifficulty) r.difficulty = r.unlockedDifficulty;
  if (r.pageItem[9] > 1) r.pageItem[9] = 0;
}

void RebuildSelectableCars(RaceSetupRecord& rec) {
  static const int32_t lockOrder[4] = {10, 9, 6, 1};
  int locked = 4 - rec.unlockedDifficulty - (rec.bonus ? 1 : 0);
  if (locked < 0) locked = 0;
  if (locked > 4) locked = 4;
  SelectableCarCount = 0;
  for (int32_t m = 0; m < CAR_MODEL_COUNT; ++m) {
    bool isLocked = false;
    for (int i = 0; i < locked; ++i) isLocked = isLocked || lockOrder[i] == m;
    if (!isLocked) SelectableCars[SelectableCarCount++] = m;
  }
  for (int32_t& c : rec.carChoice)
    if (c > SelectableCarCount - 1) c = SelectableCarCount - 1;
}
