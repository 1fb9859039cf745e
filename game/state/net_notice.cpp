// The network notices' queue: what the race rules, the in-race keys and the protocol raise, sent
// with the car states.
#include "game/state/net_notice.h"

#include "game/state/race_state.h"

namespace {

// Room for a quit of every car and a host notice behind the pending one.
constexpr int kQueued = 16;
struct Notice {
  int32_t code, player;
};
Notice g_queue[kQueued];
int32_t g_count = 0;

}  // namespace

void PostNetNotice(int32_t code, int32_t player) {
  if (code == 0) return;
  if (netNotice == code && noticePlayer == player) return;
  for (int32_t i = 0; i < g_count; ++i)
    if (g_queue[i].code == code && g_queue[i].player == player) return;
  if (netNotice == 0 && g_count == 0) {
    netNotice = code;
    noticePlayer = player;
    return;
  }
  // A full queue keeps the oldest: a flood of one peer's notices cannot push out a quit.
  if (g_count < kQueued) g_queue[g_count++] = Notice{code, player};
}

void NetNoticeSent() {
  netNotice = 0;
  if (g_count == 0) return;
  netNotice = g_queue[0].code;
  noticePlayer = g_queue[0].player;
  for (int32_t i = 1; i < g_count; ++i) g_queue[i - 1] = g_queue[i];
  --g_count;
}

void ClearNetNotices() {
  netNotice = 0;
  noticePlayer = 0;
  g_count = 0;
}

int32_t NetNoticesQueued() { return g_count; }
