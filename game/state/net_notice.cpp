// The network notices' queue: what the race rules, the in-race keys and the protocol raise, sent
// with the car states.
#include "game/state/net_notice.h"

#include "engine/net/net.h"
#include "game/state/race_state.h"

const char* const kNetNoticeTexts[6][3] = {
    {"%s HAS QUIT THE GAME", "HOST HAS QUIT THE GAME", "HOST IS RESTARTING GAME"},
    {"%s HAT DAS SPIEL VERLASSEN", "DER HOST HAT DAS SPIEL VERLASSEN", "DER HOST STARTET DAS SPIEL NEU"},
    {"%s HA ABBANDONATO LA PARTITA", "L'HOST HA ABBANDONATO LA PARTITA", "L'HOST STA RIAVVIANDO LA PARTITA"},
    {"%s HA ABANDONADO EL JUEGO", "EL ANFITRION HA ABANDONADO EL JUEGO", "EL ANFITRION ESTA REINICIANDO EL JUEGO"},
    {"%s HAR AVSLUTAT SPELET", "VbRDDATORN HAR AVSLUTAT SPELET", "VbRDDATORN STARTAR OM SPELET"},
    {"%s A QUITTE LA PARTIE", "LE CLIENT A QUITTE LA PARTIE", "LE CLIENT REDEMARRE LA PARTIE"}};

namespace {

// Room for a quit of every car and a host notice behind the pending one.
constexpr int kQueued = 16;
struct Notice {
  int32_t code, player;
};
Notice g_queue[kQueued];
int32_t g_count = 0;

// In place of the host's quit when the host dropped this machine.
const char* const kDroppedTexts[6] = {"THE HOST DROPPED THIS MACHINE",   "DER HOST HAT DIESEN RECHNER GETRENNT",
                                      "L'HOST HA ESCLUSO QUESTO COMPUTER", "EL ANFITRION HA EXPULSADO ESTE EQUIPO",
                                      "VbRDDATORN HAR KOPPLAT BORT DATORN", "L'HOTE A DgCONNECTg CETTE MACHINE"};

}  // namespace

const char* NetHostQuitText(int32_t language) {
  const int32_t l = language >= 0 && language < 6 ? language : 0;
  return netSessionLostReason != 0 ? kDroppedTexts[l] : kNetNoticeTexts[l][1];
}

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
