// First cut: the interface links; behaviour follows.
#include "platform/tvcard/tvcard.h"

namespace {
TvCardConfig g_cfg;
TvCardState g_state;
std::vector<std::string> g_log;
}  // namespace

BOOL ThunkConnect32(uint8_t*, const char*, const char*, const char*, HINSTANCE, DWORD) { return 0; }
DWORD SMapLS_IP_EBP_8(void*) { return 0; }
void SUnMapLS_IP_EBP_8(DWORD) {}
void* tvSegmentedToFlat(DWORD) { return nullptr; }
int tvSelectorsLive() { return 0; }
const char* tvlink16SlotName(uint32_t) { return ""; }
void tvcardConfigure(const TvCardConfig& cfg) { g_cfg = cfg; g_state = {}; }
bool tvcardConfigureFromOptions(std::string*) { return true; }
const TvCardConfig& tvcardConfig() { return g_cfg; }
const TvCardState& tvcardState() { return g_state; }
uint32_t tvcardCentre() { return 0; }
Thunk16Result tvlink16Call(uint32_t, uint32_t) { return {0, 0}; }
const std::vector<std::string>& tvcardCallLog() { return g_log; }
void tvcardClearCallLog() { g_log.clear(); }
std::string tvcardDescribe() { return "monitor"; }
