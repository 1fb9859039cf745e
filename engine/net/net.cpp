/*
 * Carries the game's messages over one session object and keeps the table that gives remote
 * players their indexes. netRefreshPlayers lets the enumeration fill netSeen through a callback,
 * then merges it into netPlayerTable; netSend turns an index into a session id, and netReceive
 * turns a sender's id back into an index. A newcomer therefore has no index until a refresh has
 * run. Results of the session service are mapped to the NET_ERR_ numbers on the way out.
 */
#include "engine/net/net.h"

#include <cstring>

#include "engine/core/engine.h"
#include "engine/net/net_local.h"

uint32_t netMode = NET_MODE_NONE;
uint32_t netSessionLostReason = 0;

// An unknown code still gets a text, because null is kept for reason 0.
const char* netDroppedWhy(uint32_t reason) {
  switch (reason) {
    case 0: return nullptr;
    case DPSESSIONLOST_DROPPED: return "it had gone silent for too long";
    case DPSESSIONLOST_FLOODED: return "it sent far more than a game does";
    case DPSESSIONLOST_SLOWREADER: return "it did not read what the host sent";
    case DPSESSIONLOST_CLOSED: return "it closed this machine's connection without saying why";
    default: return "for a reason this version does not know";
  }
}
NetPlayerTable netPlayerTable{};
NetSessionInfo netSessionInfo{};
const uint8_t* netApplicationId = nullptr;

DirectPlay* netObject = nullptr;
DPSESSIONDESC2 netSessionDesc{};
NetSeenPlayers netSeen{};
uint32_t netBusy = 0;

namespace {

const DpGuid kBuiltInApplication = {{0x3a, 0x8c, 0x51, 0xd2, 0x6e, 0x07, 0x4b, 0x19, 0xa4, 0x2f,
                                     0x90, 0x5d, 0x1b, 0xc6, 0x77, 0xe3}};

// Written into the sender before every receive: a receive that takes nothing leaves it, so its
// failure is mapped as a player receive (3110 for an empty queue) and not as a system one.
constexpr DPID kNoSender = 0xFFFFFFFFu;

// Appends one player to netSeen, so the caller must zero the count first. Returning true asks the
// enumeration to go on; players past the 23rd are passed over.
bool netPlayerCallback(DPID id, uint32_t, const DPNAME* name, uint32_t flags, void*) {
  if (netSeen.count >= NET_MAX_PLAYERS) return true;
  uint32_t i = netSeen.count++;
  netSeen.ids[i] = id;
  netSeen.flags[i] = flags;
  // Clearing all 80 bytes and copying at most 79 keeps the name terminated, since strncpy adds no
  // NUL when the source fills its limit.
  std::memset(netSeen.names[i], 0, sizeof netSeen.names[i]);
  if (name && name->lpszShortName) std::strncpy(netSeen.names[i], name->lpszShortName, 79);
  return true;
}

bool seen(DPID id) {
  for (uint32_t i = 0; i < netSeen.count; ++i)
    if (netSeen.ids[i] == id) return true;
  return false;
}

int mapSend(DpResult r) {
  switch (r) {
    case DP_OK: return 1;
    case DPERR_BUSY: return NET_ERR_SEND_BUSY;
    case DPERR_SENDTOOBIG: return NET_ERR_SEND_TOO_BIG;
    case DPERR_INVALIDOBJECT: return NET_ERR_SEND_OBJECT;
    case DPERR_INVALIDPARAMS: return NET_ERR_SEND_PARAMS;
    case DPERR_INVALIDPLAYER: return NET_ERR_SEND_PLAYER;
    default: return NET_ERR_SEND_OTHER;
  }
}

}  // namespace

// Both possible results are static, so the reference outlives the call. The copy is renewed on
// each call while an identifier is published, so a newly published one takes effect at the next
// call.
const DpGuid& netAppGuid() {
  static DpGuid published;
  if (!netApplicationId) return kBuiltInApplication;
  std::memcpy(published.b, netApplicationId, 16);
  return published;
}

DirectPlay* netSessionObject() { return netObject; }

void netLeaveSession() {
  if (netObject && (netMode == NET_MODE_HOST || netMode == NET_MODE_CLIENT)) {
    // The player is destroyed while the session is still open, then the session is closed, and the
    // object is released last because both calls need it.
    netObject->DestroyPlayer(netPlayerTable.localPlayer);
    netObject->Close();
    netObject->Release();
    netObject = nullptr;
  }
  netMode = NET_MODE_NONE;
}

int netClose() {
  netLeaveSession();
  return 1;
}

// On entry *out must be null or an object the caller owns: whatever it points to is released, so
// an uninitialised pointer must not be passed.
DpResult netCreate(const DpGuid* provider, DirectPlay** out) {
  if (!out) return DPERR_INVALIDPARAMS;
  // A new object replaces the old one, which would otherwise keep its sockets until exit.
  if (*out) {
    (*out)->Release();
    *out = nullptr;
  }
  return DirectPlayCreate(provider, out);
}

// The table is untouched until both the enumeration and the session's capabilities have been read,
// so a failure of either keeps the previous players.
int netRefreshPlayers() {
  NetPlayerTable& t = netPlayerTable;
  netSeen.count = 0;
  if (!netObject ||
      netObject->EnumPlayers(nullptr, netPlayerCallback, nullptr, DPENUMPLAYERS_REMOTE) != DP_OK)
    return NET_ERR_ENUM_PLAYERS;
  DPCAPS caps{};
  caps.dwSize = sizeof caps;
  if (netObject->GetCaps(&caps, 0) != DP_OK) return NET_ERR_SESSION_CAPS;
  netSessionInfo.host = (caps.dwFlags & DPCAPS_ISHOST) ? 1 : 0;
  netSessionInfo.maxBufferSize = caps.dwMaxBufferSize;
  netSessionInfo.hundredBaud = caps.dwHundredBaud;
  netSessionInfo.latency = caps.dwLatency;
  netSessionInfo.timeout = caps.dwTimeout;

  // Leavers are marked before newcomers are placed, so with all 23 entries taken, one player
  // leaving and another joining between two refreshes still fits.
  for (uint32_t i = 0; i < t.count; ++i)
    if (t.present[i] && !seen(t.ids[i])) t.present[i] = 0;
  // A newcomer takes the first entry of one who left, else a new one: with entries never
  // reused, 23 comings and goings over a session's life locked everyone else out.
  bool full = false;
  for (uint32_t s = 0; s < netSeen.count; ++s) {
    bool known = false;
    // Only present entries count as known. An id found just in a vacated entry is treated as a
    // newcomer and gets a fresh record.
    for (uint32_t i = 0; i < t.count; ++i) known = known || (t.present[i] && t.ids[i] == netSeen.ids[s]);
    if (known) continue;
    // With present flags 1, 0, 1 the newcomer takes index 1 and count stays 3; with 1, 1, 1 the
    // search stops at 3 and count grows to 4.
    uint32_t i = 0;
    while (i < t.count && t.present[i]) ++i;
    if (i >= NET_MAX_PLAYERS) {
      full = true;
      continue;
    }
    if (i == t.count) ++t.count;
    t.ids[i] = netSeen.ids[s];
    t.present[i] = 1;
    // Resetting the record keeps the previous holder's capabilities from showing under the new
    // name.
    t.records[i] = NetPlayerRecord{};
    std::memcpy(t.records[i].name, netSeen.names[s], sizeof t.records[i].name);
  }
  // Reported after the whole pass, so newcomers that did fit are in the table; the players'
  // capabilities are not read this time.
  if (full) return NET_ERR_TABLE_FULL;
  for (uint32_t i = 0; i < t.count; ++i) {
    DPCAPS pc{};
    pc.dwSize = sizeof pc;
    if (netObject->GetPlayerCaps(t.ids[i], &pc, 0) != DP_OK) return NET_ERR_PLAYER_CAPS;
    NetPlayerRecord& r = t.records[i];
    r.host = (pc.dwFlags & DPCAPS_ISHOST) ? 1 : 0;
    r.maxBufferSize = pc.dwMaxBufferSize;
    r.hundredBaud = pc.dwHundredBaud;
    r.latency = pc.dwLatency;
    r.timeout = pc.dwTimeout;
  }
  return 1;
}

int netSend(uint32_t player, const void* data, uint32_t size) {
  const NetPlayerTable& t = netPlayerTable;
  DPID to;
  // NET_ALL_PLAYERS lies far above the 23 table indexes, so it cannot be mistaken for one. The
  // index is checked before the object, so a bad index answers 3030 even without a session.
  if (player == NET_ALL_PLAYERS)
    to = DPID_ALLPLAYERS;
  else if (player < t.count && player < NET_MAX_PLAYERS && t.present[player])
    to = t.ids[player];
  else
    return NET_ERR_SEND_INDEX;
  if (!netObject) return NET_ERR_SEND_OBJECT;
  return mapSend(netObject->Send(t.localPlayer, to, DPSEND_HIGHPRIORITY, data, size));
}

// First sorts out results that carry no message, then looks up the sender. A message too big for
// the buffer goes through the lookup as well, so that its sender can be named.
int netReceiveResult(uint32_t* player, const void*, uint32_t, DpResult result, DPID sender) {
  switch (result) {
    case DP_OK:
    case DPERR_BUFFERTOOSMALL: break;
    case DPERR_INVALIDPARAMS: return NET_ERR_RECEIVE_PARAMS;
    case DPERR_INVALIDPLAYER: return NET_ERR_RECEIVE_PLAYER;
    case DPERR_NOMESSAGES: return NET_ERR_RECEIVE_NONE;
    default: return NET_ERR_RECEIVE_OTHER;
  }
  const NetPlayerTable& t = netPlayerTable;
  for (uint32_t i = 0; i < t.count && i < NET_MAX_PLAYERS; ++i)
    if (t.present[i] && t.ids[i] == sender) {
      // A message too big for the buffer names its sender too, for the caller's log.
      if (player) *player = i;
      return result == DP_OK ? 1 : int(NET_ERR_RECEIVE_SMALL);
    }
  // A message was received, but its sender has no present entry in the table; *player keeps its
  // old value.
  if (result == DP_OK) return NET_ERR_RECEIVE_PLAYER;
  // kNoSender still in place means the receive named nobody, so *player is left alone.
  if (player && sender != kNoSender) *player = NET_MAX_PLAYERS;
  return NET_ERR_RECEIVE_SMALL;
}

// Answers 1 for a system message that needs no action, which netReceive takes as the sign to fetch
// the next one.
int netSystemMessage(const void* buffer, uint32_t size, DpResult result) {
  switch (result) {
    case DP_OK: break;
    case DPERR_BUFFERTOOSMALL: return NET_ERR_SYSTEM_SMALL;
    case DPERR_INVALIDPARAMS: return NET_ERR_SYSTEM_PARAMS;
    default: return NET_ERR_SYSTEM_OTHER;
  }
  if (!buffer || size < 4) return 1;
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  // The word is put together byte by byte, low byte first, so the buffer needs no alignment: 34 12
  // 00 00 reads as 0x1234. The top byte is widened to unsigned before its shift, as 0x80 and above
  // would not fit a signed int.
  NetMessageHeader h{static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24)};
  if (h.type == DPSYS_SESSIONLOST) {
    // A message too short to hold the second word counts as reason 0.
    netSessionLostReason = size >= 8 ? uint32_t(b[4] | b[5] << 8 | b[6] << 16 | uint32_t{b[7]} << 24) : 0;
    return NET_ERR_SESSION_LOST;
  }
  if (h.type == DPSYS_HOST) return NET_ERR_NOW_HOST;
  return 1;
}

int netReceive(uint32_t* player, void* buffer, uint32_t* size, int mode) {
  const NetPlayerTable& t = netPlayerTable;
  uint32_t flags = DPRECEIVE_ALL;
  if (mode != 1) {
    // Here *player is an input too and must name a present entry, although its id is not passed to
    // Receive: the filter is on the local player as addressee.
    if (!player || *player >= t.count || *player >= NET_MAX_PLAYERS || !t.present[*player]) {
      engineLastError = NET_ERR_RECEIVE_INDEX;
      return NET_ERR_RECEIVE_INDEX;
    }
    flags = DPRECEIVE_TOPLAYER;
  }
  uint32_t room = size ? *size : 0;
  // Goes round again after each system message that needs no action, and ends on a player's
  // message, an error or a system event to report.
  for (;;) {
    DPID from = kNoSender;
    DPID to = t.localPlayer;
    // Receive overwrites the length, so it starts from the full room every time; otherwise a short
    // system message would shrink the buffer for the message after it.
    uint32_t n = room;
    // Without an object the sender stays kNoSender, so the failure is mapped as a player receive
    // and comes out as NET_ERR_RECEIVE_OTHER.
    DpResult r = netObject ? netObject->Receive(&from, &to, flags, buffer, size ? &n : nullptr)
                           : DPERR_INVALIDOBJECT;
    if (size) *size = n;
    int result;
    if (from != DPID_SYSMSG) {
      result = netReceiveResult(player, buffer, n, r, from);
    } else {
      result = netSystemMessage(buffer, n, r);
      if (result == 1) continue;  // other system messages are consumed
    }
    engineLastError = static_cast<uint32_t>(result);
    return result;
  }
}

// Counts flags and not t.count, since entries of players who left stay inside the count.
uint32_t netPresentPlayers() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < netPlayerTable.count && i < NET_MAX_PLAYERS; ++i) n += netPlayerTable.present[i] ? 1 : 0;
  return n;
}
