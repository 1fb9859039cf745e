#include "game/net/net_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "game/state/game_state.h"
#include "game/state/net_notice.h"

NetProtocolState netProtocol;
int32_t netCheckFinishLaps = 1;
double netRaceClock = 0.0;
NetProtocolHooks netProtocolHooks;

namespace {

// A line for the log and, since it changes what the player's game does, for the terminal too.
__attribute__((format(printf, 1, 2))) void sayBoth(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  logPrintf("%s", line);
  std::fprintf(stderr, "%s", line);
}

// ---- Little-endian fields at fixed offsets ----

void put16(uint8_t* b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(uint8_t* b, size_t at, uint32_t v) {
  put16(b, at, v);
  put16(b, at + 2, v >> 16);
}
void putF64(uint8_t* b, size_t at, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  put32(b, at, uint32_t(bits));
  put32(b, at + 4, uint32_t(bits >> 32));
}
uint32_t get32(const uint8_t* b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
int16_t getI16(const uint8_t* b, size_t at) { return int16_t(uint16_t(b[at] | b[at + 1] << 8)); }
double getF64(const uint8_t* b, size_t at) {
  const uint64_t bits = uint64_t(get32(b, at)) | uint64_t(get32(b, at + 4)) << 32;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

bool sized(const uint8_t* bytes, size_t size, uint32_t type) {
  return bytes && size == netMessageSize(type) && get32(bytes, 0) == type;
}

// ---- Drop log ----

constexpr uint32_t kDropLogMs = 1000;
const char* const kDropTexts[NET_DROP_REASONS] = {
    "a message of a wrong size", "a message of an unknown type", "a message not its own to send",
    "a message with a value out of range", "a car state for a car not its own", "a notice not its own to give",
    "an impossible finish", "a race time no race has by then"};

struct DropSlot {
  uint32_t total;     // since netMsgReset
  uint32_t unlogged;  // since the last line
  uint32_t lastMs;
  bool logged;
};
DropSlot g_drops[NET_MAX_PLAYERS + 1][NET_DROP_REASONS];

// A sender as the lobby names it, for a log line: the number of its car's slot in the host's
// numbering (the host 0, the client of entry e slot e + 1; entries past the slots e + 1 too) and
// the name the race set-up gives that slot, else the transport's name; control codes shown as '?'.
void senderLabel(int32_t sender, char* out, size_t room) {
  if (sender < 0 || sender >= NET_MAX_PLAYERS || uint32_t(sender) >= netPlayerTable.count) {
    std::snprintf(out, room, "a sender not in the player table");
    return;
  }
  int32_t slot = -1;
  const char* name = netPlayerTable.records[sender].name;
  if (netMode == NET_MODE_HOST) {
    slot = sender + 1;
    if (slot < GRID_SLOTS && netProtocol.slotHolder[slot] == netPlayerTable.ids[sender] &&
        netProtocol.slotNames[slot][0])
      name = netProtocol.slotNames[slot];
  } else if (sender == netProtocol.hostIndex || (netProtocol.hostIndex < 0 && netPlayerTable.records[sender].host)) {
    slot = 0;
    if (netProtocol.slotNames[0][0]) name = netProtocol.slotNames[0];
  }
  char clean[80];
  size_t i = 0;
  for (; i < 79 && name[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    clean[i] = (c < 0x20 || c == 0x7F) ? '?' : char(c);
  }
  clean[i] = 0;
  if (slot >= 0) std::snprintf(out, room, "player %d \"%s\"", slot, clean);
  else std::snprintf(out, room, "another player \"%s\"", clean);
}

// ---- Roles and cars ----

bool isHost(const NetSession* s) { return s->role == NET_ROLE_HOST; }
bool isClient(const NetSession* s) { return s->role == NET_ROLE_CLIENT; }

// The cars of the race the records hold.
int32_t raceCars() {
  int32_t n = carCount;
  if (netProtocol.raceCarCount > 0 && netProtocol.raceCarCount < n) n = netProtocol.raceCarCount;
  if (n > MAX_CARS) n = MAX_CARS;
  return n < 0 ? 0 : n;
}

bool present(int32_t i) {
  return i >= 0 && i < NET_MAX_PLAYERS && uint32_t(i) < netPlayerTable.count && netPlayerTable.present[i];
}

int32_t firstPresent() {
  for (uint32_t i = 0; i < netPlayerTable.count && i < uint32_t(NET_MAX_PLAYERS); ++i)
    if (netPlayerTable.present[i]) return int32_t(i);
  return -1;
}

// A slot of the race that a remote human drives (the race's player rows).
bool humanSlot(int32_t slot) { return slot > 0 && slot < raceCars() && PlayerKind(slot) == 2; }

// Host, lobby: slot s (1..7) is held while the player who named its car is still its entry's.
bool slotHeld(int32_t s) {
  if (s < 1 || s >= GRID_SLOTS || netProtocol.slotHolder[s] == 0) return false;
  return present(s - 1) && netPlayerTable.ids[s - 1] == netProtocol.slotHolder[s];
}

// Host, race: the entry of slot s is still its player (a newcomer who took a leaver's entry is
// not) and was not put out of the race. A slot with no named holder takes the entry as it is.
bool slotInRace(int32_t s) {
  const int32_t e = s - 1;
  if (s < 1 || s >= GRID_SLOTS || !present(e) || netProtocol.stalled[e]) return false;
  return netProtocol.slotHolder[s] == 0 || netPlayerTable.ids[e] == netProtocol.slotHolder[s];
}

// The host waits in the barriers for the entries that hold a human slot of the race.
bool barrierNeeds(int32_t entry) { return entry < GRID_SLOTS - 1 && slotInRace(entry + 1) && humanSlot(entry + 1); }

// ---- Receiving ----

uint8_t g_rx[NET_RECEIVE_BYTES];

enum class Rx { Message, Skip, Lost, None };

// One receive: a message (sender in *from, bytes in g_rx), a consumed message that is nobody's to
// handle (too big, from a sender not in the table), a lost session, or nothing more.
Rx receiveOne(int mode, int32_t index, int32_t* from, uint32_t* size) {
  uint32_t p = index < 0 ? 0 : uint32_t(index);
  *size = NET_RECEIVE_BYTES;
  const int r = netReceive(&p, g_rx, size, mode);
  if (r == 1) {
    *from = int32_t(p);
    return Rx::Message;
  }
  if (r == NET_ERR_RECEIVE_SMALL) {
    netLogDrop(int32_t(p), NET_DROP_SIZE);  // the transport names the sender, or none in the table
    return Rx::Skip;
  }
  if (r == NET_ERR_RECEIVE_PLAYER) return Rx::Skip;
  if (r == NET_ERR_SESSION_LOST || r == NET_ERR_NOW_HOST) return Rx::Lost;
  return Rx::None;
}

// The type of a received message whose size is its type's; 0 (dropped and logged) otherwise.
uint32_t checkedType(int32_t from, uint32_t size) {
  const uint32_t type = netMessageType(g_rx, size);
  const uint32_t want = netMessageSize(type);
  if (want == 0) {
    netLogDrop(from, size < 4 ? NET_DROP_SIZE : NET_DROP_TYPE);
    return 0;
  }
  if (size != want) {
    netLogDrop(from, NET_DROP_SIZE);
    return 0;
  }
  return type;
}

// ---- Departures ----

void hostLost(NetSession* s) {
  if (netProtocol.hostLostRaised) return;
  netProtocol.hostLostRaised = 1;
  // The session is over: what waits is read up to the transport's word on why.
  for (int k = 0; k < NET_RECEIVE_LIMIT && netSessionLostReason == 0; ++k) {
    uint32_t p = 0, size = NET_RECEIVE_BYTES;
    const int r = netReceive(&p, g_rx, &size, 1);
    if (r != 1 && r != NET_ERR_RECEIVE_SMALL && r != NET_ERR_RECEIVE_PLAYER) break;
  }
  if (const char* why = netDroppedWhy(netSessionLostReason)) {
    // The transport has said so on the terminal, with what this machine did.
    logPrintf("Network: the host dropped this machine: %s\n", why);
  } else {
    sayBoth("Network: the host has left the game\n");
  }
  PostNetNotice(NET_NOTICE_HOST_QUIT, 0);
  // Before the race runs nothing would show the notice: the race ends at once.
  if (s->phase == NET_PHASE_WAITING || s->phase == NET_PHASE_STARTING) {
    raceRestart = 0;
    raceEndRequest = 1;
  }
}

// Host: entry e has no car in the game; said on the log and the terminal once per entry and
// game. A machine that drops its player and makes another lands in the same entry each time, as
// a new player of the transport: keyed by player, one such machine wrote the line again and again.
void sayTurnedAway(int32_t e, bool raceStarted) {
  if (netProtocol.turnedAway[e]) return;
  netProtocol.turnedAway[e] = 1;
  if (raceStarted)
    sayBoth("Network: the race has started: player %d has no car in it and is turned away\n", e + 1);
  else
    sayBoth("Network: the game is full (%d cars): player %d has no car and is turned away\n", GRID_SLOTS, e + 1);
}

// Host, once the race is set up: whoever joined since has no car in it. A number past the slots
// tells such a machine so (one numbered in the lobby keeps its first number and ignores it).
void turnAwayLateComers() {
  for (int32_t e = 0; e < NET_MAX_PLAYERS && uint32_t(e) < netPlayerTable.count; ++e) {
    if (!present(e)) continue;
    if (e < GRID_SLOTS - 1 && netProtocol.slotHolder[e + 1] == netPlayerTable.ids[e]) continue;
    uint8_t b[NETMSG_PLAYER_NUMBER_BYTES];
    netWritePlayerNumber(uint32_t(e < GRID_SLOTS - 1 ? NET_MAX_PLAYERS : e + 1), b);
    (void)netSend(uint32_t(e), b, sizeof b);
    sayTurnedAway(e, true);
  }
}

// Brings the player table up to date. When the transport no longer has the session this machine
// opened (it cannot list its players or its capabilities) nobody is there any more: every entry
// is marked gone, a client has lost its host, and a host says so on its log once. Without a
// session open there is none to lose.
void refreshTable(NetSession* s) {
  const int r = netRefreshPlayers();
  if (r != NET_ERR_ENUM_PLAYERS && r != NET_ERR_SESSION_CAPS) return;
  if (netMode != NET_MODE_HOST && netMode != NET_MODE_CLIENT) return;
  for (uint32_t i = 0; i < netPlayerTable.count && i < uint32_t(NET_MAX_PLAYERS); ++i) netPlayerTable.present[i] = 0;
  if (isClient(s)) {
    hostLost(s);
  } else if (!netProtocol.sessionLostSaid) {
    netProtocol.sessionLostSaid = 1;
    logPrintf("Network: the session is lost (%d): every player has left\n", r);
  }
}

// Refreshes the table and raises the notices of those who left: on the host the quit of every
// human slot whose entry is absent, on a client the host's quit.
void refreshAndCheck(NetSession* s) {
  refreshTable(s);  // a lost session has marked every entry gone
  if (isClient(s)) {
    if (netProtocol.hostIndex >= 0 && !present(netProtocol.hostIndex)) hostLost(s);
    return;
  }
  if (!isHost(s) || s->phase < NET_PHASE_WAITING) return;
  turnAwayLateComers();
  for (int32_t slot = 1; slot < raceCars() && slot < GRID_SLOTS; ++slot) {
    const int32_t entry = slot - 1;
    if (!humanSlot(slot) || slotInRace(slot) || netProtocol.departureRaised[entry]) continue;
    netProtocol.departureRaised[entry] = 1;
    logPrintf("Network: player %d has left the game\n", slot);
    PostNetNotice(NET_NOTICE_PLAYER_QUIT, slot);
  }
}

void sendSignal(int32_t to, uint32_t type) {
  uint8_t b[NETMSG_SIGNAL_BYTES];
  netWriteSignal(type, b);
  (void)netSend(uint32_t(to), b, sizeof b);
}

void sendSignalToAll(uint32_t type) {
  for (uint32_t i = 0; i < netPlayerTable.count && i < uint32_t(NET_MAX_PLAYERS); ++i)
    if (netPlayerTable.present[i]) sendSignal(int32_t(i), type);
}

void buildSetup(const RaceSetupRecord& r, int32_t players, NetSetupMessage& m) {
  m = NetSetupMessage{};
  m.track = r.track;
  m.cup = r.difficulty;
  m.obstacles = r.obstacles;
  m.mode = r.gameMode;
  m.carCount = r.carCount;
  m.playerCount = players;
  for (int i = 0; i < GRID_SLOTS; ++i) {
    m.kind[i] = r.gridKind[i];
    m.model[i] = r.gridModel[i];
    m.gridOrder[i] = r.gridOrder[i];
    std::memcpy(m.name[i], r.gridName[i], NAME_BYTES);
    m.name[i][NAME_BYTES - 1] = 0;
  }
}

void sendSetup(const RaceSetupRecord& r, int32_t players) {
  NetSetupMessage m;
  buildSetup(r, players, m);
  std::memcpy(netProtocol.slotNames, m.name, sizeof netProtocol.slotNames);
  uint8_t b[NETMSG_SETUP_BYTES];
  netWriteSetup(m, b);
  for (uint32_t i = 0; i < netPlayerTable.count && i < uint32_t(NET_MAX_PLAYERS); ++i)
    if (netPlayerTable.present[i]) (void)netSend(i, b, sizeof b);
  netProtocol.raceCarCount = r.carCount;
}

int32_t presentCount() {
  int32_t n = 0;
  for (uint32_t i = 0; i < netPlayerTable.count && i < uint32_t(NET_MAX_PLAYERS); ++i)
    n += netPlayerTable.present[i] ? 1 : 0;
  return n;
}

// Host: a client-car message from entry p names slot p + 1's car.
void takeClientCar(int32_t from, RaceSetupRecord* r) {
  NetClientCarMessage m;
  if (!netParseClientCar(g_rx, NETMSG_CLIENT_CAR_BYTES, m)) return;
  if (from < 0 || from > GRID_SLOTS - 2) {
    netLogDrop(from, NET_DROP_SENDER);
    return;
  }
  if (!netClientCarValid(m)) {
    netLogDrop(from, NET_DROP_RANGE);
    return;
  }
  const int slot = from + 1;
  netProtocol.slotHolder[slot] = netPlayerTable.ids[from];
  r->gridModel[slot] = int32_t(m.model);
  r->gridKind[slot] = int32_t(m.kind);
  std::memcpy(r->gridName[slot], m.name, NAME_BYTES);
  r->gridName[slot][NAME_BYTES - 1] = 0;
  std::memcpy(netProtocol.slotNames[slot], r->gridName[slot], NAME_BYTES);
}

// Host, lobby: a slot whose player left (or whose entry a newcomer took) is a computer's again,
// and the cars of the race cover every held slot: in a time trial exactly those, in the other
// modes at least those. The set-up sent from this record is then every machine's.
void hostFitSlots(RaceSetupRecord* r) {
  int32_t top = 0;
  for (int32_t slot = 1; slot < GRID_SLOTS; ++slot) {
    if (r->gridKind[slot] == 2 && !slotHeld(slot)) {
      r->gridKind[slot] = 1;
      netProtocol.slotHolder[slot] = 0;
    }
    if (r->gridKind[slot] == 2) top = slot;
  }
  if (r->gameMode == 2 || r->carCount < top + 1) r->carCount = top + 1;
  if (r->carCount > GRID_SLOTS) r->carCount = GRID_SLOTS;
}

// Host side of a message a client sent in a step where the host does not act on it: the
// client's own kinds arrive late (resends) and are passed over; the host's kinds are not a
// client's to send.
void hostPassOver(int32_t from, uint32_t type) {
  switch (type) {
    case NETMSG_START_REQUEST:
    case NETMSG_READY:
    case NETMSG_CLIENT_CAR:
    case NETMSG_CAR_STATE:
      return;
    default:
      netLogDrop(from, NET_DROP_SENDER);
  }
}

// Client side: only the host sends to a client, and only the host's kinds.
// The host's lobby queue: client cars are taken, everything else passed over.
void hostTakeLobbyMessages(RaceSetupRecord* r) {
  for (int k = 0; k < NET_RECEIVE_LIMIT; ++k) {
    int32_t from;
    uint32_t size;
    const Rx rx = receiveOne(1, 0, &from, &size);
    if (rx == Rx::None) break;
    if (rx != Rx::Message) continue;
    const uint32_t type = checkedType(from, size);
    if (type == NETMSG_CLIENT_CAR) takeClientCar(from, r);
    else if (type != 0) hostPassOver(from, type);
  }
}

bool fromHost(int32_t from, uint32_t type) {
  if (from != netProtocol.hostIndex) {
    netLogDrop(from, NET_DROP_SENDER);
    return false;
  }
  switch (type) {
    case NETMSG_PLAYER_NUMBER:
    case NETMSG_START:
    case NETMSG_CAR_STATE:
    case NETMSG_SETUP:
    case NETMSG_SETUP_DONE:
    case NETMSG_ALL_READY:
      return true;
    default:
      netLogDrop(from, NET_DROP_SENDER);
      return false;
  }
}

// Client: a set-up from the host, checked, kept for set-up-done and copied into the record.
void takeSetup(NetSession* s, RaceSetupRecord* r) {
  NetSetupMessage m;
  if (!netParseSetup(g_rx, NETMSG_SETUP_BYTES, m)) return;
  if (!netSetupValid(m)) {
    netLogDrop(netProtocol.hostIndex, NET_DROP_RANGE);
    return;
  }
  netProtocol.lastSetup = m;
  netProtocol.lastSetupValid = 1;
  std::memcpy(netProtocol.slotNames, m.name, sizeof netProtocol.slotNames);
  netProtocol.raceCarCount = m.carCount;
  s->playerCount = m.playerCount;
  for (int32_t i = 0; i < m.carCount; ++i) {
    const int32_t k = netMapPlayer(i);
    if (k < 0 || k >= GRID_SLOTS) continue;
    if (k != 0) {
      r->gridKind[k] = m.kind[i];
      r->gridModel[k] = m.model[i];
      std::memcpy(r->gridName[k], m.name[i], NAME_BYTES);
      r->gridName[k][NAME_BYTES - 1] = 0;
    }
    r->gridOrder[k] = m.gridOrder[i];
  }
  r->carCount = m.carCount;
  r->gameMode = m.mode;
  r->track = m.track;
  r->difficulty = m.cup;
  r->obstacles = m.obstacles;
}

constexpr uint32_t kStallMs = 10000;  // a barrier's wait when the transport names no keep-alive time

// A member that keeps its connection but does not answer in a barrier holds everyone: after the
// transport's keep-alive time it is put out of the race as if it had left.
void putOutStalled(uint32_t want) {
  const uint32_t limit = netSessionInfo.timeout != 0 ? netSessionInfo.timeout : kStallMs;
  if (appClock - netProtocol.barrierSinceMs <= limit) return;
  for (int32_t i = 0; i < GRID_SLOTS - 1; ++i) {
    if (!barrierNeeds(i) || netProtocol.readyFlags[i]) continue;
    netProtocol.stalled[i] = 1;
    netProtocol.departureRaised[i] = 1;
    logPrintf("Network: player %d sent no %s in %u ms: put out of the race\n", i + 1,
              want == NETMSG_READY ? "ready" : "start request", limit);
    PostNetNotice(NET_NOTICE_PLAYER_QUIT, i + 1);
  }
}

// The host's barrier: ready (or start-request) messages set their sender's flag; when every
// entry the barrier waits for has one, `done` goes to all and the phase moves.
void hostBarrier(NetSession* s, uint32_t want, uint32_t done, int32_t nextPhase, bool clearFlags) {
  if (netProtocol.barrierPhase != s->phase) {
    netProtocol.barrierPhase = s->phase;
    netProtocol.barrierSinceMs = appClock;
  }
  if (++netProtocol.barrierCounter > 5) {
    netProtocol.barrierCounter = 0;
    refreshAndCheck(s);
  }
  auto allReady = [] {
    for (int32_t i = 0; i < NET_MAX_PLAYERS; ++i)
      if (barrierNeeds(i) && !netProtocol.readyFlags[i]) return false;
    return true;
  };
  const int32_t index = firstPresent();
  for (int k = 0; k < NET_RECEIVE_LIMIT && index >= 0 && !allReady(); ++k) {
    int32_t from;
    uint32_t size;
    const Rx rx = receiveOne(0, index, &from, &size);
    if (rx == Rx::None) break;
    if (rx != Rx::Message) continue;
    const uint32_t type = checkedType(from, size);
    if (type == 0) continue;
    if (type == want) {
      netProtocol.readyFlags[from] = 1;
    } else if (type != NETMSG_READY && type != NETMSG_START_REQUEST) {
      hostPassOver(from, type);
    }
  }
  if (!allReady()) putOutStalled(want);
  if (!allReady()) return;
  sendSignalToAll(done);
  s->phase = nextPhase;
  if (clearFlags)
    for (int32_t i = 0; i < NET_MAX_PLAYERS; ++i)
      if (barrierNeeds(i)) netProtocol.readyFlags[i] = 0;
}

// A client's barrier: `want` goes to the host every `every`-th call; the host's `done` moves the
// phase and ends the step.
void clientBarrier(NetSession* s, uint32_t want, uint32_t done, int32_t nextPhase, int32_t every) {
  if (++netProtocol.barrierCounter > every - 1) {
    netProtocol.barrierCounter = 0;
    refreshAndCheck(s);
    if (present(netProtocol.hostIndex)) sendSignal(netProtocol.hostIndex, want);
  }
  if (!present(netProtocol.hostIndex)) return;
  for (int k = 0; k < NET_RECEIVE_LIMIT && s->phase != nextPhase; ++k) {
    int32_t from;
    uint32_t size;
    const Rx rx = receiveOne(0, netProtocol.hostIndex, &from, &size);
    if (rx == Rx::None) break;
    if (rx == Rx::Lost) {
      hostLost(s);
      break;
    }
    if (rx != Rx::Message) continue;
    const uint32_t type = checkedType(from, size);
    if (type == 0 || !fromHost(from, type)) continue;
    if (type == done) s->phase = nextPhase;
  }
}

// ---- Finishes (host) ----

bool pursuit() { return raceMode == 3; }

// Finish places follow the race times of the cars that finished (a quit holds no place): a finish
// placed late at an earlier time goes before the ones placed since. Equal times keep their order.
void dealPlacesByTime(CarRecord* cars) {
  if (pursuit()) return;  // the eliminations give the places there
  int32_t order[MAX_CARS];
  int32_t k = 0;
  const int32_t n = raceCars();
  for (int32_t i = 0; i < n; ++i)
    if (cars[i].out && cars[i].finishPlace > 0) order[k++] = i;
  std::stable_sort(order, order + k, [&](int32_t a, int32_t b) {
    if (cars[a].raceTime != cars[b].raceTime) return cars[a].raceTime < cars[b].raceTime;
    return cars[a].finishPlace < cars[b].finishPlace;
  });
  for (int32_t j = 0; j < k; ++j) cars[order[j]].finishPlace = j + 1;
}

void placeFinish(CarRecord* cars, int32_t car, double time) {
  cars[car].out = 1;
  cars[car].raceTime = time;
  cars[car].finishPlace = MAX_CARS + 1;  // behind every placed car until the places are dealt
  dealPlacesByTime(cars);
}

void takeFinishStep(CarRecord* cars, int32_t car, const NetFinishStep& step) {
  if (step.refused) netLogDrop(car - 1, NET_DROP_FINISH);
  if (step.place) placeFinish(cars, car, step.time);
}

// The host's count has the car over the line on its last lap: it is placed now if its machine has
// claimed the finish, else with the claim to come.
void hostSeeLine(CarRecord* cars, int32_t car) {
  if (!netCheckFinishLaps || pursuit() || netRaceClock < 0) return;
  if (!humanSlot(car) || !slotInRace(car) || cars[car].out || cars[car].laps < 3) return;
  takeFinishStep(cars, car, netFinishSeeLine(netProtocol.finish[car]));
}

// The host's own lap count of each remote car, as the race step left it.
void hostSeeLines(CarRecord* cars) {
  for (int32_t car = 1; car < raceCars() && car < GRID_SLOTS; ++car) hostSeeLine(cars, car);
}

// A client's state for its car: everything but the finish is taken as sent. The finish fields are
// the host's: a quit stops the car at the host's time; a claim of a finish goes to the car's watch,
// which places it; a car out on the host stays as it is.
void hostTakeCarState(int32_t car, NetCarStateMessage& m, CarRecord* cars, BodyRecord* bodies) {
  CarRecord& known = cars[car];
  NetFinishWatch& w = netProtocol.finish[car];
  // The state the race step has not seen yet goes to the car's lap count before this one takes its
  // place: the count sees every position the machine sent, in the order sent.
  if (known.netFresh && !known.out && netProtocolHooks.CountRemoteLaps) {
    netProtocolHooks.CountRemoteLaps(car);
    hostSeeLine(cars, car);
  }
  const bool claim = m.out && m.finishPlace > 0;
  NetFinishState seen;
  seen.claim = claim;
  seen.raceTime = m.raceTime;
  seen.green = m.state == CAR_EVENT_STARTED;
  seen.now = netRaceClock;
  seen.before = netProtocol.lastRaceClock;
  NetFinishStep step;
  if (known.out) {
    // A finish once placed (or a quit) is the host's: a different claim changes nothing. In the
    // pursuit the host's eliminations put cars out, and the clients' copies of them say so.
    if (claim && !pursuit()) step = netFinishSeeLateClaim(w, m.raceTime);
  } else if (m.out && !claim) {
    known.out = 1;
    known.finishPlace = 0;
    known.raceTime = std::max(0.0, netRaceClock);
  } else if (!pursuit()) {
    step = netFinishSeeState(w, seen, netCheckFinishLaps != 0);
  }
  m.out = int8_t(known.out);
  m.finishPlace = int8_t(known.finishPlace);
  m.raceTime = known.raceTime;
  netApplyCarState(m, known, bodies[car]);
  takeFinishStep(cars, car, step);
}

// ---- Finishes (client) ----

// Once this machine's car finished, its records show the host's word on its end, which the
// results page lists: where the host placed it, a quit (no row), or nothing yet (no row while the
// host has not placed it). A car that quit here is leaving: it shows its own quit.
void clientShowHostsWord(CarRecord& own) {
  if (!own.out) return;
  if (!netProtocol.ownClaimed) {
    if (own.finishPlace <= 0) return;
    netProtocol.ownClaimed = 1;
    netProtocol.ownClaimPlace = int8_t(own.finishPlace);
    netProtocol.ownClaimTime = own.raceTime;
  }
  if (!netProtocol.hostWordSeen) return;
  if (netProtocol.hostWordOut) {
    own.finishPlace = netProtocol.hostWordPlace;
    own.raceTime = netProtocol.hostWordTime;
  } else {
    own.finishPlace = 0;
    own.raceTime = netProtocol.ownClaimTime;
  }
}

// The host's word on this machine's car, from its last state of it.
void clientTakeHostsWord(const NetCarStateMessage& m, CarRecord& own) {
  netProtocol.hostWordSeen = 1;
  netProtocol.hostWordOut = m.out;
  netProtocol.hostWordPlace = m.out ? m.finishPlace : 0;
  netProtocol.hostWordTime = m.raceTime;
  clientShowHostsWord(own);
}

// What this machine's states say of its car's end: the finish as it was made here until the host
// has given its word on it (placed, or a quit), then that word, so that the host hears no other
// claim.
void clientSayOwnEnd(CarRecord& own, NetCarStateMessage& m) {
  clientShowHostsWord(own);
  if (!netProtocol.ownClaimed) return;
  m.out = 1;
  if (netProtocol.hostWordSeen && netProtocol.hostWordOut) {
    m.finishPlace = netProtocol.hostWordPlace;
    m.raceTime = netProtocol.hostWordTime;
  } else {
    m.finishPlace = netProtocol.ownClaimPlace;
    m.raceTime = netProtocol.ownClaimTime;
  }
}

}  // namespace

// ---- Messages ----

uint32_t netMessageSize(uint32_t type) {
  switch (type) {
    case NETMSG_PLAYER_NUMBER: return NETMSG_PLAYER_NUMBER_BYTES;
    case NETMSG_START_REQUEST:
    case NETMSG_START:
    case NETMSG_SETUP_DONE:
    case NETMSG_READY:
    case NETMSG_ALL_READY: return NETMSG_SIGNAL_BYTES;
    case NETMSG_CAR_STATE: return NETMSG_CAR_STATE_BYTES;
    case NETMSG_SETUP: return NETMSG_SETUP_BYTES;
    case NETMSG_CLIENT_CAR: return NETMSG_CLIENT_CAR_BYTES;
    default: return 0;
  }
}

uint32_t netMessageType(const uint8_t* bytes, size_t size) { return bytes && size >= 4 ? get32(bytes, 0) : 0; }

void netWriteSignal(uint32_t type, uint8_t out[NETMSG_SIGNAL_BYTES]) { put32(out, 0, type); }

bool netParseSignal(const uint8_t* bytes, size_t size, uint32_t type) {
  return netMessageSize(type) == NETMSG_SIGNAL_BYTES && sized(bytes, size, type);
}

void netWritePlayerNumber(uint32_t number, uint8_t out[NETMSG_PLAYER_NUMBER_BYTES]) {
  put32(out, 0, NETMSG_PLAYER_NUMBER);
  put32(out, 4, number);
}

bool netParsePlayerNumber(const uint8_t* bytes, size_t size, uint32_t& number) {
  if (!sized(bytes, size, NETMSG_PLAYER_NUMBER)) return false;
  number = get32(bytes, 4);
  return true;
}

void netWriteSetup(const NetSetupMessage& m, uint8_t out[NETMSG_SETUP_BYTES]) {
  put32(out, 0, NETMSG_SETUP);
  put32(out, 4, uint32_t(m.track));
  put32(out, 8, uint32_t(m.cup));
  put32(out, 12, uint32_t(m.obstacles));
  put32(out, 16, uint32_t(m.mode));
  put32(out, 20, uint32_t(m.carCount));
  put32(out, 24, uint32_t(m.playerCount));
  for (int i = 0; i < GRID_SLOTS; ++i) {
    put32(out, 28 + 4 * size_t(i), uint32_t(m.kind[i]));
    put32(out, 60 + 4 * size_t(i), uint32_t(m.model[i]));
    put32(out, 92 + 4 * size_t(i), uint32_t(m.gridOrder[i]));
    std::memcpy(out + 124 + NAME_BYTES * size_t(i), m.name[i], NAME_BYTES);
  }
}

bool netParseSetup(const uint8_t* bytes, size_t size, NetSetupMessage& out) {
  if (!sized(bytes, size, NETMSG_SETUP)) return false;
  out.track = int32_t(get32(bytes, 4));
  out.cup = int32_t(get32(bytes, 8));
  out.obstacles = int32_t(get32(bytes, 12));
  out.mode = int32_t(get32(bytes, 16));
  out.carCount = int32_t(get32(bytes, 20));
  out.playerCount = int32_t(get32(bytes, 24));
  for (int i = 0; i < GRID_SLOTS; ++i) {
    out.kind[i] = int32_t(get32(bytes, 28 + 4 * size_t(i)));
    out.model[i] = int32_t(get32(bytes, 60 + 4 * size_t(i)));
    out.gridOrder[i] = int32_t(get32(bytes, 92 + 4 * size_t(i)));
    std::memcpy(out.name[i], bytes + 124 + NAME_BYTES * size_t(i), NAME_BYTES);
    out.name[i][NAME_BYTES - 1] = 0;  // peer names always end in 0
  }
  return true;
}

bool netSetupValid(const NetSetupMessage& m) {
  auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  if (!in(m.track, 0, TRACK_COUNT - 1) || !in(m.cup, 0, 3) || !in(m.obstacles, 0, 1) || !in(m.mode, 0, 3) ||
      !in(m.carCount, 1, GRID_SLOTS) || !in(m.playerCount, 0, NET_MAX_PLAYERS))
    return false;
  for (int32_t i = 0; i < m.carCount; ++i)
    if (!in(m.kind[i], 1, 2) || !in(m.model[i], 0, CAR_MODEL_COUNT - 1) || !in(m.gridOrder[i], 0, GRID_SLOTS - 1))
      return false;
  return true;
}

void netWriteClientCar(const NetClientCarMessage& m, uint8_t out[NETMSG_CLIENT_CAR_BYTES]) {
  put32(out, 0, NETMSG_CLIENT_CAR);
  put32(out, 4, m.model);
  put32(out, 8, m.kind);
  std::memcpy(out + 12, m.name, NAME_BYTES);
}

bool netParseClientCar(const uint8_t* bytes, size_t size, NetClientCarMessage& out) {
  if (!sized(bytes, size, NETMSG_CLIENT_CAR)) return false;
  out.model = get32(bytes, 4);
  out.kind = get32(bytes, 8);
  std::memcpy(out.name, bytes + 12, NAME_BYTES);
  out.name[NAME_BYTES - 1] = 0;
  return true;
}

bool netClientCarValid(const NetClientCarMessage& m) { return m.kind == 2 && m.model < uint32_t(CAR_MODEL_COUNT); }

void netWriteCarState(const NetCarStateMessage& m, uint8_t out[NETMSG_CAR_STATE_BYTES]) {
  put32(out, 0, NETMSG_CAR_STATE);
  put16(out, 4, uint16_t(m.car));
  put16(out, 6, uint16_t(m.state));
  put16(out, 8, uint16_t(m.notice));
  put16(out, 10, uint16_t(m.noticePlayer));
  const double f[] = {m.y,     m.tiltAcross,   m.tiltAlong, m.heading,  m.spin,       m.posX,   m.posZ,
                      m.velX,  m.velZ,         m.speed,     m.lateralSpeed, m.steer,  m.gripLong, m.driveForce,
                      m.impact, m.contactX,    m.contactZ,  m.rearSlip, m.frontSlip,  m.raceTime};
  for (size_t i = 0; i < sizeof f / sizeof f[0]; ++i) putF64(out, 12 + 8 * i, f[i]);
  put32(out, 172, m.throttleHigh);
  putF64(out, 176, m.swayAcross);
  putF64(out, 184, m.swayAlong);
  const int8_t b[] = {m.locked, m.turboMode, m.finishPlace, m.out, m.squashPending, m.sliding};
  for (size_t i = 0; i < 6; ++i) out[192 + i] = uint8_t(b[i]);
}

bool netParseCarState(const uint8_t* bytes, size_t size, NetCarStateMessage& m) {
  if (!sized(bytes, size, NETMSG_CAR_STATE)) return false;
  m.car = getI16(bytes, 4);
  m.state = getI16(bytes, 6);
  m.notice = getI16(bytes, 8);
  m.noticePlayer = getI16(bytes, 10);
  double* f[] = {&m.y,      &m.tiltAcross, &m.tiltAlong, &m.heading,  &m.spin,         &m.posX,  &m.posZ,
                 &m.velX,   &m.velZ,       &m.speed,     &m.lateralSpeed, &m.steer,    &m.gripLong, &m.driveForce,
                 &m.impact, &m.contactX,   &m.contactZ,  &m.rearSlip, &m.frontSlip,    &m.raceTime};
  for (size_t i = 0; i < sizeof f / sizeof f[0]; ++i) *f[i] = getF64(bytes, 12 + 8 * i);
  m.throttleHigh = get32(bytes, 172);
  m.swayAcross = getF64(bytes, 176);
  m.swayAlong = getF64(bytes, 184);
  int8_t* b[] = {&m.locked, &m.turboMode, &m.finishPlace, &m.out, &m.squashPending, &m.sliding};
  for (size_t i = 0; i < 6; ++i) *b[i] = int8_t(bytes[192 + i]);
  return true;
}

bool netCarStateValid(const NetCarStateMessage& m, int32_t cars) {
  // Body units: the world is 51200 wide (2353 in body units); one world either side.
  constexpr double kPosLo = -2353.0, kPosHi = 4706.0, kHeight = 51200.0, kSpeed = 1e4, kAngle = 1e6;
  const double all[] = {m.y,      m.tiltAcross, m.tiltAlong, m.heading,  m.spin,     m.posX,     m.posZ,
                        m.velX,   m.velZ,       m.speed,     m.lateralSpeed, m.steer, m.gripLong, m.driveForce,
                        m.impact, m.contactX,   m.contactZ,  m.rearSlip, m.frontSlip, m.raceTime, m.swayAcross,
                        m.swayAlong};
  for (double v : all)
    if (!std::isfinite(v)) return false;
  for (double v : {m.posX, m.posZ, m.contactX, m.contactZ})
    if (v < kPosLo || v > kPosHi) return false;
  if (std::fabs(m.y) > kHeight) return false;
  for (double v : {m.velX, m.velZ, m.speed, m.lateralSpeed, m.impact})
    if (std::fabs(v) > kSpeed) return false;
  for (double v : {m.heading, m.spin, m.tiltAcross, m.tiltAlong, m.steer, m.rearSlip, m.frontSlip, m.swayAcross,
                   m.swayAlong})
    if (std::fabs(v) > kAngle) return false;
  switch (m.state) {
    case 0: case 10: case -1: case -2: case -3: case 1: case 2: case 3: break;
    default: return false;
  }
  if (m.finishPlace < 0 || m.finishPlace > cars) return false;
  for (int v : {int(m.out), int(m.locked), int(m.squashPending), int(m.sliding)})
    if (v != 0 && v != 1) return false;
  if (m.throttleHigh > 1) return false;
  return m.turboMode >= 0 && m.turboMode <= 2;
}

void netFillCarState(const CarRecord& c, const BodyRecord& b, int16_t number, NetCarStateMessage& m) {
  m.car = number;
  m.state = int16_t(c.state);
  m.notice = 0;
  m.noticePlayer = 0;
  m.y = c.y;
  m.tiltAcross = c.tiltAcross;
  m.tiltAlong = c.tiltAlong;
  m.heading = b.heading;
  m.spin = b.spin;
  m.posX = b.posX;
  m.posZ = b.posZ;
  m.velX = b.velX;
  m.velZ = b.velZ;
  m.speed = b.speed;
  m.lateralSpeed = b.lateralSpeed;
  m.steer = b.steer;
  m.gripLong = b.gripLong;
  m.driveForce = b.driveForce;
  m.impact = b.impact;
  m.contactX = b.contactX;
  m.contactZ = b.contactZ;
  m.rearSlip = c.rearSlip;
  m.frontSlip = c.frontSlip;
  m.raceTime = c.raceTime;
  m.throttleHigh = uint32_t(c.throttleHigh);
  m.swayAcross = c.swayAcross;
  m.swayAlong = c.swayAlong;
  m.locked = int8_t(b.locked);
  m.turboMode = int8_t(c.turboMode);
  m.finishPlace = int8_t(c.finishPlace);
  m.out = int8_t(c.out);
  m.squashPending = int8_t(c.squashPending);
  m.sliding = int8_t(b.sliding);
}

void netApplyCarState(const NetCarStateMessage& m, CarRecord& c, BodyRecord& b) {
  // Three x copies, then three z copies: the position the car had becomes the first of each,
  // the older first copy moves into the second.
  b.posCopies[1] = b.posCopies[0];
  b.posCopies[4] = b.posCopies[3];
  b.posCopies[0] = b.posX;
  b.posCopies[3] = b.posZ;
  if (m.state != 0) c.state = m.state;
  c.y = m.y;
  c.tiltAcross = m.tiltAcross;
  c.tiltAlong = m.tiltAlong;
  b.heading = m.heading;
  b.spin = m.spin;
  b.posX = m.posX;
  b.posZ = m.posZ;
  b.velX = m.velX;
  b.velZ = m.velZ;
  b.speed = m.speed;
  b.lateralSpeed = m.lateralSpeed;
  b.steer = m.steer;
  b.gripLong = m.gripLong;
  b.driveForce = m.driveForce;
  b.impact = m.impact;
  b.contactX = m.contactX;
  b.contactZ = m.contactZ;
  c.rearSlip = m.rearSlip;
  c.frontSlip = m.frontSlip;
  c.raceTime = m.raceTime;
  c.throttleHigh = int32_t(m.throttleHigh);
  c.swayAcross = m.swayAcross;
  c.swayAlong = m.swayAlong;
  b.locked = m.locked;
  if (m.turboMode == c.turboMode) {
    c.remoteTurboStart = 0;
  } else {
    c.remoteTurboStart = m.turboMode != 0 ? 1 : 0;
    c.turboMode = m.turboMode;
  }
  c.finishPlace = m.finishPlace;
  c.out = m.out;
  c.squashPending = m.squashPending;
  b.sliding = m.sliding;
  c.netFresh = 1;
}

// ---- Drop log ----

void netLogDrop(int32_t sender, NetDropReason reason) {
  if (reason < 0 || reason >= NET_DROP_REASONS) return;
  const int32_t who = (sender < 0 || sender >= NET_MAX_PLAYERS) ? NET_UNKNOWN_SENDER : sender;
  DropSlot& d = g_drops[who][reason];
  d.total += 1;
  d.unlogged += 1;
  if (d.logged && appClock - d.lastMs < kDropLogMs) return;
  char label[128];
  senderLabel(who, label, sizeof label);
  if (d.unlogged == 1)
    logPrintf("Network: dropped %s from %s\n", kDropTexts[reason], label);
  else
    logPrintf("Network: dropped %s from %s (%u since the last line)\n", kDropTexts[reason], label, d.unlogged);
  d.logged = true;
  d.lastMs = appClock;
  d.unlogged = 0;
}

uint32_t netDropCount(int32_t sender, NetDropReason reason) {
  if (reason < 0 || reason >= NET_DROP_REASONS) return 0;
  const int32_t who = (sender < 0 || sender >= NET_MAX_PLAYERS) ? NET_UNKNOWN_SENDER : sender;
  return g_drops[who][reason].total;
}

uint32_t netDropTotal() {
  uint32_t n = 0;
  for (auto& row : g_drops)
    for (auto& d : row) n += d.total;
  return n;
}

// ---- Steps ----

void netMsgReset() {
  netProtocol = NetProtocolState{};
  std::memset(g_drops, 0, sizeof g_drops);
  ClearNetNotices();
}

void netClearReadyFlags() {
  std::memset(netProtocol.readyFlags, 0, sizeof netProtocol.readyFlags);
  std::memset(netProtocol.stalled, 0, sizeof netProtocol.stalled);
  netProtocol.barrierPhase = 0;
  netProtocol.barrierSinceMs = 0;
  for (NetFinishWatch& w : netProtocol.finish) w = NetFinishWatch{};
  netProtocol.lastRaceClock = -1.0;
  netProtocol.ownClaimed = 0;
  netProtocol.ownClaimPlace = 0;
  netProtocol.ownClaimTime = 0.0;
  netProtocol.hostWordSeen = 0;
  netProtocol.hostWordOut = 0;
  netProtocol.hostWordPlace = 0;
  netProtocol.hostWordTime = 0.0;
}

int32_t netMapPlayer(int32_t number) {
  if (number == 0) return netProtocol.ownNumber;
  if (number == netProtocol.ownNumber) return 0;
  return number;
}

int32_t netExchangeSetup(NetSession* s, RaceSetupRecord* r) {
  if (!s || !r) return 0;
  if (isHost(s)) {
    if (++netProtocol.lobbyCounter <= 5) return 0;
    netProtocol.lobbyCounter = 0;
    refreshTable(s);
    const int32_t n = presentCount();
    const int32_t changed = n != s->playerCount ? 1 : 0;
    s->playerCount = n;
    // Entries past the seventh have no slot: their number (8 and up) tells them the game is full.
    for (uint32_t i = 0; i < netPlayerTable.count && i < uint32_t(NET_MAX_PLAYERS); ++i) {
      if (!netPlayerTable.present[i]) continue;
      uint8_t b[NETMSG_PLAYER_NUMBER_BYTES];
      netWritePlayerNumber(i + 1, b);
      (void)netSend(i, b, sizeof b);
      if (i >= uint32_t(GRID_SLOTS - 1)) sayTurnedAway(int32_t(i), false);
    }
    hostFitSlots(r);
    sendSetup(*r, n);
    r->gridKind[0] = 2;
    hostTakeLobbyMessages(r);
    return changed;
  }
  if (!isClient(s) || netProtocol.hostLostRaised) return 0;
  refreshAndCheck(s);
  if (netProtocol.hostLostRaised) return 0;
  if (++netProtocol.lobbyCounter <= 5) return 0;
  netProtocol.lobbyCounter = 0;
  // A number past the slots turns this machine away: because the game is full, or, when the host
  // sends car states, because its race has started without it.
  bool turnedAway = false, racing = false;
  for (int k = 0; k < NET_RECEIVE_LIMIT; ++k) {
    int32_t from;
    uint32_t size;
    const Rx rx = receiveOne(1, 0, &from, &size);
    if (rx == Rx::Lost) {
      hostLost(s);
      return 0;
    }
    if (rx == Rx::None) break;
    if (rx != Rx::Message) continue;
    const uint32_t type = checkedType(from, size);
    if (type == 0) continue;
    if (type != NETMSG_PLAYER_NUMBER) {
      // Before the number the host is not known: only messages from the host entry count.
      const bool host = from < NET_MAX_PLAYERS && netPlayerTable.records[from].host;
      if (!host || (netProtocol.hostIndex >= 0 && from != netProtocol.hostIndex)) netLogDrop(from, NET_DROP_SENDER);
      else if (type == NETMSG_START_REQUEST || type == NETMSG_READY || type == NETMSG_CLIENT_CAR)
        netLogDrop(from, NET_DROP_SENDER);
      else if (type == NETMSG_CAR_STATE)
        racing = true;
      continue;
    }
    uint32_t number = 0;
    (void)netParsePlayerNumber(g_rx, size, number);
    if (!netPlayerTable.records[from].host) {
      netLogDrop(from, NET_DROP_SENDER);
      continue;
    }
    if (number < 1 || number > uint32_t(NET_MAX_PLAYERS)) {
      netLogDrop(from, NET_DROP_RANGE);
      continue;
    }
    if (netProtocol.hostIndex != -1) continue;  // the first number holds until the next game
    if (number > uint32_t(GRID_SLOTS - 1)) {
      turnedAway = true;
      continue;
    }
    netProtocol.hostIndex = from;
    netProtocol.ownNumber = int32_t(number);
    s->phase = NET_PHASE_EXCHANGE;
  }
  if (turnedAway && netProtocol.hostIndex == -1) {
    // No slot for this machine: say why and leave, rather than wait in the lobby for ever.
    netProtocol.refused = 1;
    if (racing)
      sayBoth("Network: the race has started: the host has no car for this machine\n");
    else
      sayBoth("Network: the game is full (%d cars): the host has no car for this machine\n", GRID_SLOTS);
    netClose();
    return 0;
  }
  if (present(netProtocol.hostIndex)) {
    NetClientCarMessage m{};
    m.model = uint32_t(r->gridModel[0]);
    m.kind = 2;
    std::memcpy(m.name, r->gridName[0], NAME_BYTES);
    m.name[NAME_BYTES - 1] = 0;
    uint8_t b[NETMSG_CLIENT_CAR_BYTES];
    netWriteClientCar(m, b);
    (void)netSend(uint32_t(netProtocol.hostIndex), b, sizeof b);
  }
  return 0;
}

void netFinishSetup(NetSession* s, RaceSetupRecord* r) {
  if (!s || !r) return;
  if (isHost(s)) {
    // What waits is the lobby's: the last client cars are taken, the rest passed over.
    refreshTable(s);
    hostTakeLobbyMessages(r);
    hostFitSlots(r);
    r->gridKind[0] = 2;
    // The last periodic set-up may be six frames old: every client gets the final one first.
    sendSetup(*r, presentCount());
    for (uint32_t i = 0; i < netPlayerTable.count && i < uint32_t(NET_MAX_PLAYERS); ++i) sendSignal(int32_t(i), NETMSG_SETUP_DONE);
    s->phase = NET_PHASE_WAITING;
    return;
  }
  if (!isClient(s) || netProtocol.hostLostRaised) return;
  refreshAndCheck(s);
  if (netProtocol.hostLostRaised || !present(netProtocol.hostIndex)) return;
  for (int k = 0; k < NET_RECEIVE_LIMIT; ++k) {
    int32_t from;
    uint32_t size;
    const Rx rx = receiveOne(0, netProtocol.hostIndex, &from, &size);
    if (rx == Rx::Lost) {
      hostLost(s);
      return;
    }
    if (rx == Rx::None) break;
    if (rx != Rx::Message) continue;
    const uint32_t type = checkedType(from, size);
    if (type == 0 || !fromHost(from, type)) continue;
    if (type == NETMSG_SETUP) takeSetup(s, r);
    if (type != NETMSG_SETUP_DONE) continue;
    const NetSetupMessage& m = netProtocol.lastSetup;
    const int32_t own = netProtocol.ownNumber;
    if (!netProtocol.lastSetupValid || own < 1 || own >= m.carCount || m.kind[own] != 2) {
      // The host sends its set-up-done once, as its race starts: a machine left out of it has
      // nothing more to wait for in the lobby.
      netProtocol.refused = 1;
      sayBoth("Network: the host started the race without this machine (slot %d)\n", own);
      netClose();
      return;
    }
    s->phase = NET_PHASE_WAITING;
    break;
  }
}

void netReadyBarrier(NetSession* s) {
  if (!s) return;
  // A reload is a new race: a slot whose player left is reported (and put out) in it again.
  if (netProtocol.raced) {
    netProtocol.raced = 0;
    netProtocol.raceFrameCounter = 0;
    std::memset(netProtocol.departureRaised, 0, sizeof netProtocol.departureRaised);
  }
  if (isHost(s)) hostBarrier(s, NETMSG_READY, NETMSG_ALL_READY, NET_PHASE_STARTING, true);
  else if (isClient(s)) clientBarrier(s, NETMSG_READY, NETMSG_ALL_READY, NET_PHASE_STARTING, 6);
}

void netStartBarrier(NetSession* s) {
  if (!s) return;
  if (isHost(s)) hostBarrier(s, NETMSG_START_REQUEST, NETMSG_START, NET_PHASE_RACING, false);
  else if (isClient(s)) clientBarrier(s, NETMSG_START_REQUEST, NETMSG_START, NET_PHASE_RACING, 11);
}

void netSendCarStates(NetSession* s, CarRecord* cars, BodyRecord* bodies) {
  if (!s || !cars || !bodies || (!isHost(s) && !isClient(s))) return;
  const int32_t n = raceCars();
  // The notice a machine may give: the host any; a client only its own quit (the host's notices
  // it received went out from the host already).
  int16_t notice = 0, player = 0;
  if (netNotice != 0 && (isHost(s) || (netNotice == NET_NOTICE_PLAYER_QUIT && noticePlayer == 0))) {
    notice = int16_t(netNotice);
    player = int16_t(netMapPlayer(noticePlayer));
  }
  NetCarStateMessage m;
  uint8_t b[NETMSG_CAR_STATE_BYTES];
  if (isHost(s)) {
    static uint8_t msgs[MAX_CARS][NETMSG_CAR_STATE_BYTES];
    for (int32_t c = 0; c < n; ++c) {
      netFillCarState(cars[c], bodies[c], int16_t(c), m);
      m.notice = notice;
      m.noticePlayer = player;
      netWriteCarState(m, msgs[c]);
    }
    for (uint32_t p = 0; p < netPlayerTable.count && p < uint32_t(NET_MAX_PLAYERS); ++p) {
      if (!netPlayerTable.present[p]) continue;
      for (int32_t c = 0; c < n; ++c) (void)netSend(p, msgs[c], NETMSG_CAR_STATE_BYTES);
    }
  } else if (n > 0 && present(netProtocol.hostIndex)) {
    netFillCarState(cars[0], bodies[0], int16_t(netProtocol.ownNumber), m);
    clientSayOwnEnd(cars[0], m);
    m.notice = notice;
    m.noticePlayer = player;
    netWriteCarState(m, b);
    (void)netSend(uint32_t(netProtocol.hostIndex), b, sizeof b);
  }
  if (netNotice != 0) NetNoticeSent();
  for (int32_t c = 0; c < n; ++c) cars[c].state = 0;
}

void netReceiveCarStates(NetSession* s, CarRecord* cars, BodyRecord* bodies) {
  if (!s || !cars || !bodies || (!isHost(s) && !isClient(s))) return;
  netProtocol.raced = 1;
  if (++netProtocol.raceFrameCounter >= 36) {
    netProtocol.raceFrameCounter = 0;
    refreshAndCheck(s);
  }
  const int32_t n = raceCars();
  const bool host = isHost(s);
  const int32_t index = host ? firstPresent() : netProtocol.hostIndex;
  if (!present(index)) return;
  NetCarStateMessage m;
  if (host) hostSeeLines(cars);
  bool drained = false;
  for (int k = 0; k < NET_RECEIVE_LIMIT; ++k) {
    int32_t from;
    uint32_t size;
    const Rx rx = receiveOne(0, index, &from, &size);
    if (rx == Rx::None) {
      drained = true;
      break;
    }
    if (rx == Rx::Lost) {
      if (!host) hostLost(s);
      continue;
    }
    if (rx != Rx::Message) continue;
    const uint32_t type = checkedType(from, size);
    if (type == 0) continue;
    if (host) {
      if (type != NETMSG_CAR_STATE) {
        hostPassOver(from, type);
        continue;
      }
      (void)netParseCarState(g_rx, size, m);
      const int32_t car = from + 1;
      if (netProtocol.stalled[from]) continue;  // put out of this race
      if (m.car != car || !humanSlot(car) || !slotInRace(car)) {
        netLogDrop(from, NET_DROP_CAR);
        continue;
      }
      if (!netCarStateValid(m, n)) {
        netLogDrop(from, NET_DROP_RANGE);
        continue;
      }
      if (m.notice != 0 && (m.notice != NET_NOTICE_PLAYER_QUIT || m.noticePlayer != car)) {
        netLogDrop(from, NET_DROP_NOTICE);
        continue;
      }
      if (!m.out && netRaceTimeImpossible(netProtocol.finish[car], m.raceTime, netRaceClock)) {
        netLogDrop(from, NET_DROP_CLOCK);
        continue;
      }
      hostTakeCarState(car, m, cars, bodies);
      if (m.notice == NET_NOTICE_PLAYER_QUIT) PostNetNotice(NET_NOTICE_PLAYER_QUIT, car);
      continue;
    }
    if (!fromHost(from, type) || type != NETMSG_CAR_STATE) continue;
    (void)netParseCarState(g_rx, size, m);
    if (m.car < 0 || m.car >= n) {
      netLogDrop(from, NET_DROP_CAR);
      continue;
    }
    if (!netCarStateValid(m, n)) {
      netLogDrop(from, NET_DROP_RANGE);
      continue;
    }
    int32_t noticePlayerHere = 0;
    if (m.notice != 0) {
      noticePlayerHere = netMapPlayer(m.noticePlayer);
      const bool code = m.notice == NET_NOTICE_ELIMINATION || m.notice == NET_NOTICE_HOST_QUIT ||
                        m.notice == NET_NOTICE_HOST_RESTART || m.notice == NET_NOTICE_PLAYER_QUIT;
      if (!code || m.noticePlayer < 0 || m.noticePlayer >= n || noticePlayerHere < 0 || noticePlayerHere >= n) {
        netLogDrop(from, NET_DROP_NOTICE);
        continue;
      }
    }
    const int32_t car = netMapPlayer(m.car);
    if (car > 0 && car < n) {
      netApplyCarState(m, cars[car], bodies[car]);
    } else if (car == 0) {
      clientTakeHostsWord(m, cars[0]);
    }
    if (m.notice != 0) PostNetNotice(m.notice, noticePlayerHere);
  }
  if (host) {
    dealPlacesByTime(cars);
    // What comes by the next receive was sent after this one (all there was, it took): left over,
    // it may be older.
    if (drained) netProtocol.lastRaceClock = netRaceClock;
  }
}
