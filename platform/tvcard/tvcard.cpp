// The card's TV side: the flat-thunk connection, the selector table, tvlink16's entries and the
// TV encoder model they drive.
#include "platform/tvcard/tvcard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/host/options.h"
#include "platform/win32/registry.h"

namespace {

// gate() compares a record's target field with this value to tell connected from not connected,
// and ThunkConnect32 is what writes it. It serves as a marker and is not dereferenced here.
constexpr uint32_t kEntryTable16 = 0x1F470000u;  // where tvlink16's entry table lies (16:16)
constexpr int kCentreLimit = 32;
// Index 0 is never handed out, so at most 1023 addresses can be mapped at once.
constexpr size_t kSelectors = 1024;
const char kSettingsKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\KVXSystems\\VURI128";

struct CardState {
  TvCardConfig cfg;
  TvCardState tv;
  bool bootSwitch = false;
  std::vector<void*> selectors = std::vector<void*>(kSelectors, nullptr);
  std::vector<std::string> log;
};

// One shared state, built on first use, behind the thunk functions, the entries and the display
// listener.
CardState& cs() {
  static CardState s;
  return s;
}

const char* const kSlotNames[TV16_SlotCount] = {
    "GetTVModeBootState", "CenterRestore",    "CenterReset",     "GetCenter",          "ShiftImageRight",
    "ShiftImageLeft",     "ShiftImageDown",   "ShiftImageUp",    "SetMode",            "GetMode",
    "GetLowResIsTVMode",  "SetLowResIsTVMode", "SetFlickerFilter", "GetFlickerFilter", "EncoderType",
    "GetTVState",         "HasTV",            "GetDisplayInfo"};

// Affects only how tvlink16Call writes the log line; entry() receives the argument for every slot.
bool takesArgument(uint32_t slot) {
  return slot == TV16_CenterRestore || slot == TV16_SetMode || slot == TV16_SetLowResIsTVMode ||
         slot == TV16_SetFlickerFilter || slot == TV16_GetDisplayInfo;
}

// Compares without regard to case or a trailing ".dll", so "TVLINK16.DLL" matches "tvlink16". A
// null a is a mismatch, while b must not be null. The size test leaves a bare ".dll" as it is.
bool sameModule(const char* a, const char* b) {
  if (!a) return false;
  std::string x = a, y = b;
  for (std::string* s : {&x, &y}) {
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s->size() > 4 && s->compare(s->size() - 4, 4, ".dll") == 0) s->resize(s->size() - 4);
  }
  return x == y;
}

// Little-endian whatever the host. The top byte is widened to unsigned first, because shifting a
// promoted int left by 24 could reach the sign bit.
uint32_t rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void wr32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

bool tvCapable() { return cs().cfg.hasTv && (cs().cfg.encoder == 0 || cs().cfg.encoder == 1); }

// Where the picture goes for a mode.
bool goesToTv(const DisplayMode& m) {
  // Encoder 2 fails tvCapable, so it sends nothing to the TV. Encoder 0 accepts 640x480 only,
  // encoder 1 also 800x600; colour depth plays no part.
  if (!tvCapable() || !cs().tv.switchOn) return false;
  if (m.width == 640 && m.height == 480) return true;
  return cs().cfg.encoder == 1 && m.width == 800 && m.height == 600;
}

void onModeChange(const DisplayMode& m) { cs().tv.onTv = goesToTv(m); }

// Takes an int so that a step past the edge is computed before it is limited: 32 + 1 = 33 comes
// back as 32.
int16_t clampCentre(int v) { return static_cast<int16_t>(std::clamp(v, -kCentreLimit, kCentreLimit)); }

Thunk16Result gate(const uint8_t* data32, uint32_t slot, uint32_t arg) {
  // The target is checked on every call, so a gate pointer kept from before a detach yields 0:0
  // and neither reaches the model nor adds to the log.
  if (!data32 || rd32(data32 + kThunkTargetOffset) != kEntryTable16 || slot >= TV16_SlotCount) return {0, 0};
  return tvlink16Call(slot, arg);
}

uint32_t entry(uint32_t slot, uint32_t arg) {
  CardState& s = cs();
  TvCardState& t = s.tv;
  // Shifts and SetMode change state only with the full encoder and a TV. Otherwise the shifts
  // still return the unchanged centre and SetMode still returns 1, so the result does not tell the
  // caller whether anything moved.
  bool full = s.cfg.encoder == 1 && s.cfg.hasTv;
  switch (slot) {
    // Fixed when the card is configured; SetLowResIsTVMode does not alter it.
    case TV16_GetTVModeBootState: return s.bootSwitch ? 1 : 0;
    case TV16_CenterRestore:
      // Zero means "back to the start values", so a centre of 0,0 cannot be requested this way;
      // CenterReset does that. Any other argument is packed as tvcardCentre packs it: 0xFFFE0001
      // gives x = 1 and y = -2.
      if (arg == 0) {
        t.centreX = t.startX;
        t.centreY = t.startY;
      } else {
        t.centreX = clampCentre(static_cast<int16_t>(arg & 0xFFFF));
        t.centreY = clampCentre(static_cast<int16_t>(arg >> 16));
      }
      return tvcardCentre();
    case TV16_CenterReset: t.centreX = t.centreY = 0; return tvcardCentre();
    case TV16_GetCenter: return tvcardCentre();
    case TV16_ShiftImageRight: if (full) t.centreX = clampCentre(t.centreX + 1); return tvcardCentre();
    case TV16_ShiftImageLeft: if (full) t.centreX = clampCentre(t.centreX - 1); return tvcardCentre();
    case TV16_ShiftImageDown: if (full) t.centreY = clampCentre(t.centreY + 1); return tvcardCentre();
    case TV16_ShiftImageUp: if (full) t.centreY = clampCentre(t.centreY - 1); return tvcardCentre();
    case TV16_SetMode: if (full) t.scanMode = arg ? 1 : 0; return 1;
    case TV16_GetMode: return static_cast<uint32_t>(t.scanMode);
    case TV16_GetLowResIsTVMode: return t.switchOn ? 1 : 0;
    // Only the switch changes here. onTv keeps its value until the next mode change runs goesToTv.
    case TV16_SetLowResIsTVMode: t.switchOn = arg != 0; return 1;
    case TV16_SetFlickerFilter:
      // A refused value leaves the previous filter in place.
      if (arg > 2 || !tvCapable()) return 0;
      t.flicker = static_cast<int>(arg);
      return 1;
    case TV16_GetFlickerFilter: return static_cast<uint32_t>(t.flicker);
    case TV16_EncoderType: return static_cast<uint32_t>(s.cfg.encoder);
    case TV16_GetTVState: return t.onTv ? 1 : 0;
    case TV16_HasTV: return s.cfg.hasTv ? 1 : 0;
    case TV16_GetDisplayInfo: {
      // The argument must come from SMapLS_IP_EBP_8 and still be mapped, with room for the whole
      // record behind it. An unmapped address returns 0 and nothing is written.
      auto* di = static_cast<DISPLAYINFO*>(tvSegmentedToFlat(arg));
      if (!di) return 0;
      const DisplayMode& m = displayCurrent();
      *di = DISPLAYINFO{};
      // Set after the record is cleared, so the fields not filled below read as zero.
      di->diHdrSize = sizeof(DISPLAYINFO);
      std::snprintf(di->diDriverName, sizeof di->diDriverName, "ZEPHDD");
      di->diXRes = static_cast<uint16_t>(m.width);
      di->diYRes = static_cast<uint16_t>(m.height);
      di->diDPI = static_cast<uint16_t>(m.logPixels);
      di->diPlanes = 1;
      di->diBpp = static_cast<uint8_t>(m.bpp);
      di->diRefreshRateMax = di->diRefreshRateMin = static_cast<uint16_t>(m.refreshHz);
      return 1;
    }
    default: return 0;
  }
}

}  // namespace

BOOL ThunkConnect32(uint8_t* data32, const char* dataName16, const char* module16, const char* module32,
                    HINSTANCE, DWORD reason) {
  if (!data32) return FALSE;
  // Detach needs no matching names or checksum. Overwriting the code areas also removes the "GATE"
  // mark, so thunkGateOf returns null afterwards.
  if (reason == 0) {  // process detach
    wr32(data32 + kThunkTargetOffset, 0);
    std::memset(data32 + kThunkCode1Offset, 0xCC, kThunkCodeBytes);
    std::memset(data32 + kThunkCode2Offset, 0xCC, kThunkCodeBytes);
    return TRUE;
  }
  // Other reasons change nothing and just report whether the record is connected.
  if (reason != 1) return rd32(data32 + kThunkTargetOffset) == kEntryTable16 ? TRUE : FALSE;
  // All checks come before the first write, so a refused connection leaves the record as the
  // caller passed it.
  if (!cs().cfg.tvlink16 || !sameModule(module16, "tvlink16") || !module32) return FALSE;
  if (!dataName16 || std::strcmp(dataName16, "thk_ThunkData16") != 0) return FALSE;
  if (std::memcmp(data32, "LS01", 4) != 0 || std::memcmp(data32 + kThunkSignature2Offset, "LB01", 4) != 0) return FALSE;
  if (rd32(data32 + kThunkChecksumOffset) != cs().cfg.checksum16) return FALSE;
  wr32(data32 + kThunkTargetOffset, kEntryTable16);
  // Both areas get the same layout: the mark at offset 0 and the gate pointer at offset 8, where
  // thunkGateOf reads it from the first area.
  for (size_t area : {kThunkCode1Offset, kThunkCode2Offset}) {
    std::memset(data32 + area, 0, kThunkCodeBytes);
    std::memcpy(data32 + area, "GATE", 4);
    ThunkGate g = gate;
    std::memcpy(data32 + area + 8, &g, sizeof g);
  }
  return TRUE;
}

// Takes the lowest free index and does not look for an earlier mapping, so mapping one address
// twice uses two selectors, each needing its own release. The first free index 1 gives selector (1
// << 3) | 7 = 0x000F and the result 0x000F0000.
DWORD SMapLS_IP_EBP_8(void* flat) {
  if (!flat) return 0;
  auto& sel = cs().selectors;
  for (size_t i = 1; i < sel.size(); ++i)
    if (!sel[i]) {
      sel[i] = flat;
      uint32_t selector = static_cast<uint32_t>(i << 3) | 7;  // local table, ring 3
      return selector << 16;
    }
  return 0;
}

void SUnMapLS_IP_EBP_8(DWORD segmented) {
  size_t i = (segmented >> 16) >> 3;
  // Index 0 is skipped, so passing on the 0 of a failed mapping does no harm. The offset half is
  // ignored.
  if (i > 0 && i < cs().selectors.size()) cs().selectors[i] = nullptr;
}

void* tvSegmentedToFlat(DWORD segmented) {
  size_t i = (segmented >> 16) >> 3;
  // The low three bits must be those SMapLS_IP_EBP_8 sets. With index 1 mapped, 0x000F0004 gives
  // the mapped address plus 4; the offset is not checked against the size of the object.
  if (((segmented >> 16) & 7) != 7 || i == 0 || i >= cs().selectors.size() || !cs().selectors[i]) return nullptr;
  return static_cast<uint8_t*>(cs().selectors[i]) + (segmented & 0xFFFF);
}

int tvSelectorsLive() {
  int n = 0;
  for (void* p : cs().selectors) n += p ? 1 : 0;
  return n;
}

const char* tvlink16SlotName(uint32_t slot) { return slot < TV16_SlotCount ? kSlotNames[slot] : "?"; }

// Drops all mappings and the call log, then loads the saved settings over the defaults. A value
// that cannot be read keeps its default.
void tvcardConfigure(const TvCardConfig& cfg) {
  CardState& s = cs();
  s.cfg = cfg;
  s.cfg.encoder = std::clamp(cfg.encoder, 0, 2);
  s.tv = TvCardState{};
  s.log.clear();
  std::fill(s.selectors.begin(), s.selectors.end(), nullptr);
  uint32_t v = 0;
  if (regGetDword(kSettingsKey, "LowResIsTVMode", &v)) s.tv.switchOn = v != 0;
  if (regGetDword(kSettingsKey, "Underscan", &v)) s.tv.scanMode = v ? 1 : 0;
  // A stored value above 2 is ignored, whereas centre values out of range are clamped.
  if (regGetDword(kSettingsKey, "FlickerFilter", &v) && v <= 2) s.tv.flicker = static_cast<int>(v);
  if (regGetDword(kSettingsKey, "TVCentering", &v)) {
    s.tv.centreX = clampCentre(static_cast<int16_t>(v & 0xFFFF));
    s.tv.centreY = clampCentre(static_cast<int16_t>(v >> 16));
  }
  // Copied after clamping, so CenterRestore with 0 returns to a centre within the limits.
  s.tv.startX = s.tv.centreX;
  s.tv.startY = s.tv.centreY;
  s.bootSwitch = s.tv.switchOn;
  // Set the display mode before this call: displayConfigure does not notify the listener, so a
  // start mode set later would not update onTv.
  s.tv.onTv = goesToTv(displayCurrent());
  displaySetListener(onModeChange);
}

bool tvcardConfigureFromOptions(std::string* error) {
  TvCardConfig c;
  if (const char* v = optionValue("tv-encoder")) {
    std::string s = v;
    // Comparing whole strings rejects input such as "1x" or "01", and makes the single-digit
    // conversion below valid.
    if (s != "0" && s != "1" && s != "2") {
      if (error) *error = "--tv-encoder " + s + ": 0 (basic), 1 (full) or 2 (none) expected";
      return false;
    }
    c.encoder = s[0] - '0';
  }
  c.hasTv = !optionFlag("no-tv");
  c.tvlink16 = !optionFlag("no-tvlink16");
  tvcardConfigure(c);
  return true;
}

const TvCardConfig& tvcardConfig() { return cs().cfg; }
const TvCardState& tvcardState() { return cs().tv; }

uint32_t tvcardCentre() {
  // Each half passes through uint16_t so that a negative x does not spread its sign into y: x = 1,
  // y = -2 gives 0xFFFE0001.
  return (static_cast<uint32_t>(static_cast<uint16_t>(cs().tv.centreY)) << 16) |
         static_cast<uint16_t>(cs().tv.centreX);
}

// Runs the entry first so that the log line can show its result, then splits that into DX:AX,
// which thunkJoin puts together again.
Thunk16Result tvlink16Call(uint32_t slot, uint32_t arg) {
  uint32_t r = entry(slot, arg);
  char line[96];
  if (takesArgument(slot))
    std::snprintf(line, sizeof line, "%s(0x%08x) -> 0x%08x", tvlink16SlotName(slot), arg, r);
  else
    std::snprintf(line, sizeof line, "%s() -> 0x%08x", tvlink16SlotName(slot), r);
  // Past 65536 lines calls still work but are no longer recorded.
  if (cs().log.size() < (1u << 16)) cs().log.push_back(line);
  return Thunk16Result{static_cast<uint16_t>(r & 0xFFFF), static_cast<uint16_t>(r >> 16)};
}

const std::vector<std::string>& tvcardCallLog() { return cs().log; }
void tvcardClearCallLog() { cs().log.clear(); }

std::string tvcardDescribe() {
  const DisplayMode& m = displayCurrent();
  char buf[96];
  // Follows onTv, not the switch, so a switch just turned on shows only after a mode change.
  if (cs().tv.onTv)
    std::snprintf(buf, sizeof buf, "TV %dx%d centre %+d,%+d", m.width, m.height, cs().tv.centreX, cs().tv.centreY);
  else
    std::snprintf(buf, sizeof buf, "monitor %dx%dx%d", m.width, m.height, m.bpp);
  return buf;
}
