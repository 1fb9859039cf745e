// netpeer: a network race peer without pictures, for checks across processes. As host or client
// it runs the race protocol (lobby, set-up, both barriers, car states) with its own car standing
// at x = 100 + 10 x its slot; with --hostile it joins and sends malformed and spoofed messages.
//
//   netpeer --net-dialog host:Race --players 2      netpeer --net-dialog join:1 (twice)
//   netpeer --net-dialog join:1 --hostile
//   netpeer --net-dialog join:1 --stall        (takes its slot, then never says it is ready)
//   netpeer --net-hosts 127.0.0.1:PORT --flood 5 [--flood-to host] [--flood-rejoin]
//   netpeer --relay 127.0.0.1:PORT [--relay-port N] [--early-claim S] [--late-claim S] [--finish-quit]
//           [--clock-scale F] [--racing-time S] [--clock-every N] [--clock-step S] [--clock-hold]
//
// At the end every peer prints the cars it sees ("car N x X"), the finishes it holds ("finish N
// place P time T"), its drop count and what its transport held at most. With --finish-claim a
// client's car says it finished, with --finish-trick after lowering its race time first. The race
// clock is the real one.
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/net/net.h"
#include "game/net/net_protocol.h"
#include "game/program/shell.h"
#include "game/state/net_notice.h"
#include "game/state/race_state.h"
#include "platform/dplay/tcp.h"
#include "platform/host/options.h"
#include "tools/netpeer/flood.h"
#include "tools/netpeer/relay.h"

namespace {

PlayerRecord rows[PLAYER_ROWS];
CarRecord cars[MAX_CARS];
BodyRecord bodies[MAX_CARS];
RaceSetupRecord record{};

uint32_t msNow() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  return uint32_t(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

bool timedOut(uint32_t limitMs) { return msNow() > limitMs; }

// A frame of the game's pace: at least a tick (1/36 s), so that the race clock a car state carries
// runs as a game's does.
void frame() {
  ::poll(nullptr, 0, 28);
  appClock = msNow();
}

struct Rng {
  uint32_t s = 1234567;
  uint32_t next() {
    s = s * 1103515245u + 12345u;
    return s >> 8;
  }
};

// One hostile message: any type at any size, spoofed car states for every car, the host's
// messages, out-of-range values.
std::vector<uint8_t> hostileMessage(Rng& r) {
  std::vector<uint8_t> b;
  const uint32_t kind = r.next() % 5;
  const uint32_t type = (r.next() % 12);
  if (kind == 0) {
    b.resize(r.next() % 1025);
  } else if (kind == 1 || kind == 2) {
    NetCarStateMessage m{};
    m.car = int16_t(int(r.next() % 12) - 1);
    m.posX = kind == 1 ? 1e9 : 500;
    m.posZ = 500;
    m.notice = kind == 2 ? int16_t(100 + r.next() % 3) : 0;
    b.resize(NETMSG_CAR_STATE_BYTES);
    netWriteCarState(m, b.data());
    return b;
  } else {
    b.resize(netMessageSize(type) ? netMessageSize(type) : 4);
  }
  for (size_t i = 4; i < b.size(); ++i) b[i] = uint8_t(r.next());
  for (size_t i = 0; i < 4 && i < b.size(); ++i) b[i] = uint8_t(type >> (8 * i));
  return b;
}

// Until its frames are done or the session ends (the host left, or put it out).
int runHostile(uint32_t frames, uint32_t limitMs) {
  Rng r;
  uint32_t f = 0;
  bool ended = false;
  for (; f < frames && !ended && !timedOut(limitMs); ++f) {
    frame();
    netRefreshPlayers();
    for (int k = 0; k < 20; ++k) {
      const std::vector<uint8_t> b = hostileMessage(r);
      if (!b.empty()) (void)netSend(NET_ALL_PLAYERS, b.data(), uint32_t(b.size()));
    }
    uint8_t buf[NET_RECEIVE_BYTES];
    for (;;) {
      uint32_t from = 0, size = sizeof buf;
      const int got = netReceive(&from, buf, &size, 1);
      ended = ended || got == NET_ERR_SESSION_LOST;
      if (got != 1) break;
    }
  }
  std::printf("hostile peer sent %u frames%s\n", f, ended ? ", then the session ended" : "");
  netClose();
  return 0;
}

// What the command line asks for: one role and its settings.
struct PeerPlan {
  enum class Role { Race, Hostile, Stall, Flood, Relay } role = Role::Race;
  uint32_t frames = 200;
  uint32_t limitMs = 30000;
  int players = 1;
  bool claim = false;      // --finish-claim
  double finishClaim = 0.0;
  std::string trick;       // --finish-trick
  FloodPlan flood;
  RelayPlan relay;
};

ProgramOptions peerOptions() {
  ProgramOptions options;
  options.program = "netpeer";
  options.summary = "A network race peer without pictures: hosts or joins, runs the race protocol, or with\n"
                    "--hostile sends malformed and spoofed messages.";
  options.options = {
      {"headless", "", "no effect: this tool never opens a window"},
      {"players", "N", "host: the clients to wait for (1..7, default 1)", true, 1, 7},
      {"frames", "N", "racing frames (default 200)", true, 1, 100000},
      {"timeout", "S", "give up after S seconds (default 30)", true, 1, 600},
      {"hostile", "", "send malformed and spoofed messages instead of racing"},
      {"stall", "", "client: take a slot, then keep the connection but never say ready"},
      {"flood", "S", "join raw (no transport) and send 4-byte data frames as fast as the connection takes\nthem for S seconds", true, 1, 600},
      {"flood-to", "all|host", "--flood: address the frames to every player (default) or to the host"},
      {"flood-rejoin", "", "--flood: join again each time the host drops the connection"},
      {"flood-when", "lobby|race", "--flood: at once (default) or once the race runs (the host sends car states)"},
      {"finish-claim", "S", "client: five seconds into the race its car says it finished first, in S\nseconds (any number: 5 is its own time then)"},
      {"finish-trick", "racing|quit", "client, with --finish-claim: first a car state with race time 0, racing\nin the same frame as the claim (racing), or out without a place over the\nsecond before it (quit)"},
      {"relay", "ADDR:PORT", "stand between a client and the host of that session: carry every frame\nboth ways, but for the rewrites below, until the client has raced and gone\n(or --timeout)"},
      {"relay-port", "N", "--relay: the port the client connects to (default: a free one, printed)", true, 0, 65535},
      {"early-claim", "S", "--relay: from race time S on, the client's car says it finished first at S"},
      {"late-claim", "S", "--relay: the client's car's finish says S seconds"},
      {"finish-quit", "", "--relay: the client's car's finish says it quit (out without a place)"},
      {"clock-scale", "F", "--relay: every race time of the client's car from its green on, racing and\nfinished, times F (a clock that runs slow)"},
      {"racing-time", "S", "--relay: every second racing state of the client's car from its green on says\nS seconds (any number)"},
      {"clock-every", "N", "--relay: --clock-scale, --clock-step and --clock-hold act on every N-th racing\nstate of the client's car from its green on (default 1)", true, 1, 1000},
      {"clock-step", "S", "--relay: the client's car's clock stands still but on those states, each moving\nit on S seconds; its finish says where the clock stands"},
      {"clock-hold", "", "--relay: those states say the race time of the state before them"},
  };
  options.add(dpTcpOptions()).add(netDialogOptions());
  return options;
}

// A number (of seconds, unless `what` says otherwise) from an option, or a refusal naming it.
bool secondsOf(const ProgramOptions& options, const char* name, double& out, int& status,
               const char* what = "seconds") {
  const char* text = optionValue(name);
  if (!text) return true;
  char* end = nullptr;
  out = std::strtod(text, &end);
  if (end != text && *end == 0 && std::isfinite(out)) return true;
  status = optionsRefuse(options, std::string("--") + name + " wants " + what + ", not " + text);
  return false;
}

// The plan the command line asks for: -1 to go on with it, else the status to end with.
int parsePlan(int argc, char** argv, PeerPlan& plan) {
  const ProgramOptions options = peerOptions();
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  plan.frames = uint32_t(optionInt("frames", 200));
  plan.limitMs = uint32_t(optionInt("timeout", 30)) * 1000;
  plan.players = optionInt("players", 1);
  int status = -1;
  if (optionValue("flood")) {
    plan.role = PeerPlan::Role::Flood;
    FloodPlan& f = plan.flood;
    const char* hosts = optionValue("net-hosts");
    f.host = hosts ? hosts : "";
    if (f.host.find(',') != std::string::npos) f.host.resize(f.host.find(','));
    if (f.host.find(':') == std::string::npos) {
      f.host.push_back(':');
      f.host.append(std::to_string(optionInt("net-port", kDpDefaultPort)));
    }
    std::memcpy(f.application, appGameNetworkId, sizeof f.application);
    const char* to = optionValue("flood-to");
    if (to && std::strcmp(to, "all") != 0 && std::strcmp(to, "host") != 0)
      return optionsRefuse(options, std::string("--flood-to takes all or host, not '") + to + "'");
    f.toAll = !to || std::strcmp(to, "all") == 0;
    f.seconds = uint32_t(optionInt("flood", 5));
    f.rejoin = optionFlag("flood-rejoin");
    const char* when = optionValue("flood-when");
    if (when && std::strcmp(when, "lobby") != 0 && std::strcmp(when, "race") != 0)
      return optionsRefuse(options, std::string("--flood-when takes lobby or race, not '") + when + "'");
    f.inRace = when && std::strcmp(when, "race") == 0;
    return -1;
  }
  if (const char* relay = optionValue("relay")) {
    plan.role = PeerPlan::Role::Relay;
    RelayPlan& r = plan.relay;
    r.host = relay;
    if (r.host.find(':') == std::string::npos) return optionsRefuse(options, "--relay wants ADDR:PORT");
    r.port = uint16_t(optionInt("relay-port", 0));
    r.seconds = plan.limitMs / 1000;
    if (!secondsOf(options, "early-claim", r.earlyClaim, status) || !secondsOf(options, "late-claim", r.lateClaim, status) ||
        !secondsOf(options, "clock-scale", r.clockScale, status, "a factor") || !secondsOf(options, "racing-time", r.racingTime, status) ||
        !secondsOf(options, "clock-step", r.clockStep, status))
      return status;
    if ((optionValue("early-claim") && r.earlyClaim < 0) || (optionValue("late-claim") && r.lateClaim < 0))
      return optionsRefuse(options, "--early-claim and --late-claim want seconds of 0 or more");
    if (r.clockScale <= 0) return optionsRefuse(options, "--clock-scale wants a factor above 0");
    if (optionValue("clock-step") && r.clockStep < 0) return optionsRefuse(options, "--clock-step wants seconds of 0 or more");
    r.clockEvery = uint32_t(optionInt("clock-every", 1));
    r.clockHold = optionFlag("clock-hold");
    r.racingTimeSet = optionValue("racing-time") != nullptr;
    r.finishQuit = optionFlag("finish-quit");
    return -1;
  }
  for (const char* name : {"early-claim", "late-claim", "relay-port", "clock-scale", "racing-time", "clock-every", "clock-step"})
    if (optionValue(name))
      return optionsRefuse(options, std::string("--") + name + " goes with --relay");
  for (const char* name : {"finish-quit", "clock-hold"})
    if (optionFlag(name)) return optionsRefuse(options, std::string("--") + name + " goes with --relay");
  plan.claim = optionValue("finish-claim") != nullptr;
  if (!secondsOf(options, "finish-claim", plan.finishClaim, status)) return status;
  plan.trick = optionValue("finish-trick") ? optionValue("finish-trick") : "";
  if (!plan.trick.empty() && ((plan.trick != "racing" && plan.trick != "quit") || !plan.claim))
    return optionsRefuse(options, "--finish-trick wants racing or quit, with --finish-claim");
  if (optionFlag("hostile")) plan.role = PeerPlan::Role::Hostile;
  else if (optionFlag("stall")) plan.role = PeerPlan::Role::Stall;
  return -1;
}

// Hosts or joins as --net-dialog says. A host on a busy machine can be slow to answer: a client
// searches again until its time-out.
bool openSession(const PeerPlan& plan) {
  netDialog();
  while (netMode != NET_MODE_HOST && netMode != NET_MODE_CLIENT && !timedOut(plan.limitMs) &&
         std::strncmp(optionValue("net-dialog") ? optionValue("net-dialog") : "", "join", 4) == 0)
    netDialog();
  if (netMode != NET_MODE_HOST && netMode != NET_MODE_CLIENT) {
    std::printf("no session (mode %u)\n", netMode);
    return false;
  }
  std::printf(netMode == NET_MODE_HOST ? "hosting on port %u\n" : "joined\n", unsigned(dpTcpLastListenPort()));
  return true;
}

// The lobby until the set-up is done: the host starts once every client's car arrived. 0, or the
// status to end with.
int runLobby(NetSession& s, const PeerPlan& plan) {
  const bool host = s.role == NET_ROLE_HOST;
  record.gameMode = 2;
  record.gridModel[0] = 3;
  std::snprintf(record.gridName[0], NAME_BYTES, host ? "HOST" : "CLIENT");
  if (host) {
    record.carCount = plan.players + 1;
    for (int i = 0; i < GRID_SLOTS; ++i) {
      record.gridKind[i] = 1;
      record.gridOrder[i] = i;
    }
    record.gridKind[0] = 2;
  }
  for (;;) {
    if (timedOut(plan.limitMs)) {
      std::printf("lobby timed out in phase %d\n", s.phase);
      return 1;
    }
    frame();
    const int32_t before = s.phase;
    if (s.phase == NET_PHASE_SETUP) netExchangeSetup(&s, &record);
    if (before == 0 && s.phase == NET_PHASE_EXCHANGE) std::printf("numbered %d\n", netProtocol.ownNumber);
    if (netProtocol.refused) {
      std::printf("turned away\n");
      return 1;
    }
    if (host) {
      bool all = true;
      for (int i = 1; i <= plan.players; ++i) all = all && record.gridKind[i] == 2;
      if (all) {
        netFinishSetup(&s, &record);
        break;
      }
    } else if (s.phase == NET_PHASE_EXCHANGE) {
      netFinishSetup(&s, &record);
      if (s.phase == NET_PHASE_WAITING) break;
    }
  }
  std::printf("set-up done: %d cars, slot %d\n", record.carCount, netProtocol.ownNumber);
  return 0;
}

// The race's rows and cars as the loader would make them; this machine's car stands at x = 100 +
// 10 x its slot.
void loadRace(NetSession& s) {
  carCount = record.carCount;
  for (int i = 0; i < carCount; ++i) {
    rows[i].kind = i == 0 ? 2 : record.gridKind[i];
    std::memcpy(rows[i].name, record.gridName[i], NAME_BYTES);
  }
  PlayerRecords = rows;
  CarRecords = cars;
  BodyRecords = bodies;
  for (int i = 0; i < carCount; ++i) {
    bodies[i].posX = 50;
    bodies[i].posZ = 50;
  }
  bodies[0].posX = 100 + 10 * netProtocol.ownNumber;
  s.phase = NET_PHASE_WAITING;
}

// Alive (the transport's keep-alive is answered inside each call) but silent in the barrier,
// until the host races without it.
int runStall(const PeerPlan& plan) {
  std::printf("stalling\n");
  const uint32_t h = uint32_t(netProtocol.hostIndex);
  while (!timedOut(plan.limitMs) && h < netPlayerTable.count && netPlayerTable.present[h]) {
    frame();
    netRefreshPlayers();
  }
  std::printf("the host has gone\n");
  netClose();
  return 0;
}

// Both barriers; false when they timed out.
bool runBarriers(NetSession& s, const PeerPlan& plan) {
  while (s.phase == NET_PHASE_WAITING && !timedOut(plan.limitMs)) {
    frame();
    netReadyBarrier(&s);
  }
  while (s.phase == NET_PHASE_STARTING && !timedOut(plan.limitMs)) {
    frame();
    netStartBarrier(&s);
  }
  if (s.phase != NET_PHASE_RACING) {
    std::printf("barriers timed out in phase %d\n", s.phase);
    return false;
  }
  std::printf("racing\n");
  return true;
}

// A client's claim of its car's finish, five seconds into the race, with the trick asked for.
void claimFinish(NetSession& s, const PeerPlan& plan, double now, bool& claimed) {
  if (plan.trick == "quit" && now >= 4.0) {
    cars[0].out = 1;
    cars[0].finishPlace = 0;
    cars[0].raceTime = 0.0;
  }
  if (now < 5.0) return;
  if (plan.trick == "racing") {
    cars[0].out = 0;
    cars[0].raceTime = 0.0;
    netSendCarStates(&s, cars, bodies);
  }
  cars[0].out = 1;
  cars[0].finishPlace = 1;
  cars[0].raceTime = plan.finishClaim;
  claimed = true;
}

// The race's frames: car states both ways, the clock the real one since the green.
void runRacing(NetSession& s, const PeerPlan& plan) {
  // A notice raised in the barriers (a member put out) goes with the first car states.
  if (netNotice != 0) std::printf("notice %d player %d\n", netNotice, noticePlayer);
  const uint32_t green = msNow();
  bool claimed = false;
  // The race clock starts at 0 here: the first state says so, as a game's green does.
  cars[0].state = 10;
  for (uint32_t f = 0; f < plan.frames && !timedOut(plan.limitMs); ++f) {
    frame();
    // The race clock as the race keeps it: every car still racing has the time so far.
    const double now = (msNow() - green) / 1000.0;
    for (int i = 0; i < carCount; ++i)
      if (!cars[i].out) cars[i].raceTime = now;
    if (s.role == NET_ROLE_CLIENT && plan.claim && !claimed) claimFinish(s, plan, now, claimed);
    netSendCarStates(&s, cars, bodies);
    netRaceClock = now;
    netReceiveCarStates(&s, cars, bodies);
    if (netNotice != 0) {
      std::printf("notice %d player %d\n", netNotice, noticePlayer);
      if (netNotice == NET_NOTICE_HOST_QUIT) break;
    }
  }
}

// What the peer holds at the end: the host's last states (a client still racing keeps them), the
// finishes, the drops and the transport's peaks.
void printTally() {
  for (int i = 0; i < carCount; ++i) std::printf("car %d x %.2f\n", i, bodies[i].posX);
  for (int i = 0; i < carCount; ++i)
    if (cars[i].out) std::printf("finish %d place %d time %.2f\n", i, cars[i].finishPlace, cars[i].raceTime);
  std::printf("drops %u\n", netDropTotal());
  const DpTcpCounters k = dpTcpCounters(netSessionObject());
  std::printf("transport: at most %u messages (%u bytes) waited, at most %llu bytes to go to one machine, %u "
              "flooding members dropped\n",
              k.peakQueued, k.peakQueuedBytes, static_cast<unsigned long long>(k.peakPendingOut), k.floodDropped);
}

// A host or client of the race protocol, from the lobby to the end of its frames.
int runPeer(const PeerPlan& plan) {
  if (!openSession(plan)) return 1;
  if (plan.role == PeerPlan::Role::Hostile) return runHostile(plan.frames, plan.limitMs);
  NetSession s{int32_t(netMode), 0, 0, 0};
  netMsgReset();
  if (int status = runLobby(s, plan); status != 0) return status;
  loadRace(s);
  if (plan.role == PeerPlan::Role::Stall) return runStall(plan);
  if (!runBarriers(s, plan)) return 1;
  runRacing(s, plan);
  printTally();
  netClose();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  PeerPlan plan;
  if (int status = parsePlan(argc, argv, plan); status >= 0) return status;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  logOpen();
  logToConsole = 1;
  logToFile = 0;
  // The game's own sessions: a peer meets the game program as well as other peers.
  netApplicationId = appGameNetworkId;
  // No race rules run here: a finish is judged by its time alone.
  netCheckFinishLaps = 0;
  switch (plan.role) {
    case PeerPlan::Role::Flood: return floodRun(plan.flood);
    case PeerPlan::Role::Relay: return relayRun(plan.relay);
    default: return runPeer(plan);
  }
}
