// A host and two clients in one process, each with its own fake transport; what one sends is
// handed to the others' inboxes between steps. The whole protocol runs: lobby, set-up, both
// barriers, car states, and a client leaving mid-race.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/net/net.h"
#include "engine/net/net_local.h"
#include "game/net/net_protocol.h"
#include "game/program/shell.h"
#include "game/state/net_notice.h"
#include "game/state/race_state.h"
#include "platform/dplay/fake.h"

namespace {

// Runs three game instances through one set of net globals by swapping them. Machine is the saved
// copy of those globals plus that machine's own transport and records; in() loads it, a step runs
// the real protocol functions, out() stores the result. each() does this for every machine still
// present, then deliver() moves the sent bytes, so a message sent in one frame is read in the next
// at the earliest. SetUp opens the three sessions, and the single test drives each machine by its
// own session phase.
struct Machine {
  FakeNetwork net;
  DirectPlay* object = nullptr;
  NetPlayerTable table{};
  NetSeenPlayers seen{};
  NetSessionInfo info{};
  uint32_t mode = 0;
  NetProtocolState proto{};
  int32_t notice = 0, player = 0;
  NetSession session{};
  RaceSetupRecord record{};
  PlayerRecord rows[PLAYER_ROWS]{};
  CarRecord cars[MAX_CARS]{};
  BodyRecord bodies[MAX_CARS]{};
  int32_t carsInRace = 0;
  DPID id = 0;
  bool gone = false;
};

class NetPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    gameState = GameState{};
    for (int i = 0; i < 3; ++i) m.push_back(std::make_unique<Machine>());
    for (int i = 0; i < 3; ++i) {
      Machine& x = *m[i];
      // Ids are fixed before any player is created, 0x7000, 0x7100 and 0x7200, so that each list
      // can already name the other two; the check after CreatePlayer holds the transport to them.
      x.net.nextLocalId = 0x7000 + 0x100 * DPID(i);
      x.id = x.net.nextLocalId;
      for (int j = 0; j < 3; ++j)
        if (j != i) x.net.players.push_back(FakePlayer{0x7000 + 0x100 * DPID(j), j == 0 ? "HOST" : "C", j == 0, 3});
    }
    appClock = 5000;
    for (int i = 0; i < 3; ++i) {
      Machine& x = *m[i];
      in(x);
      dpFakeInstall(&x.net);
      ASSERT_EQ(netCreate(&DPSPGUID_FAKE, &netObject), DP_OK);
      DPSESSIONDESC2 d{};
      ASSERT_EQ(netObject->Open(&d, i == 0 ? DPOPEN_CREATE : DPOPEN_JOIN), DP_OK);
      DPID id = 0;
      ASSERT_EQ(netObject->CreatePlayer(&id, nullptr, nullptr, nullptr, 0, 0), DP_OK);
      ASSERT_EQ(id, x.id);
      netPlayerTable.localPlayer = id;
      netMode = i == 0 ? NET_MODE_HOST : NET_MODE_CLIENT;
      netMsgReset();
      out(x);
      x.session.role = i == 0 ? NET_ROLE_HOST : NET_ROLE_CLIENT;
      RaceSetupRecord& r = x.record;
      // Models 3, 4 and 5 differ per machine, so a car that lands in the wrong slot shows.
      r.gridModel[0] = 3 + i;
      std::strcpy(r.gridName[0], i == 0 ? "HOST" : i == 1 ? "ANNA" : "BO");
      if (i == 0) {
        r.carCount = 3;
        r.gameMode = 1;
        r.track = 2;
        for (int s = 0; s < GRID_SLOTS; ++s) {
          // Every slot starts as kind 1; a slot turning 2 is how the test sees that a client's car
          // has arrived.
          r.gridKind[s] = 1;
          r.gridOrder[s] = s;
        }
      }
    }
    dpFakeInstall(nullptr);
  }
  void TearDown() override {
    for (auto& x : m)
      if (x->object) x->object->Release();
    // The global still points at the object of the last machine stepped, which the loop has just
    // released.
    netObject = nullptr;
    netPlayerTable = NetPlayerTable{};
    netMode = 0;
    raceState = RaceState{};
    recordsState = RecordsState{};
    ClearNetNotices();
  }
  void in(Machine& x) {
    netObject = x.object;
    netPlayerTable = x.table;
    netSeen = x.seen;
    netSessionInfo = x.info;
    netMode = x.mode;
    netProtocol = x.proto;
    // Must come before the notice is loaded: it empties what the previous machine left, and would
    // wipe this one's notice if it came after.
    ClearNetNotices();
    netNotice = x.notice;
    noticePlayer = x.player;
    // The records are reached by pointer, so steps write straight into the Machine and out() has
    // nothing to copy back for them.
    PlayerRecords = x.rows;
    CarRecords = x.cars;
    BodyRecords = x.bodies;
    carCount = x.carsInRace;
  }
  void out(Machine& x) {
    // Only the current notice is saved; a queued one would be lost at the next in().
    EXPECT_EQ(NetNoticesQueued(), 0);  // one notice at a time in these runs
    x.object = netObject;
    x.table = netPlayerTable;
    x.seen = netSeen;
    x.info = netSessionInfo;
    x.mode = netMode;
    x.proto = netProtocol;
    x.notice = netNotice;
    x.player = noticePlayer;
  }
  // What each machine sent goes into the inbox of the machine it was addressed to.
  void deliver() {
    for (auto& from : m) {
      for (const FakeMessage& msg : from->net.sent)
        for (auto& to : m)
          if (to->id == msg.to && !to->gone) to->net.inbox.push_back(FakeMessage{from->id, 0, msg.bytes});
      // Without this the same messages would be delivered again every frame.
      from->net.sent.clear();
    }
  }
  template <class F>
  void each(F step) {
    appClock += 20;
    for (auto& x : m) {
      if (x->gone) continue;
      in(*x);
      step(*x);
      out(*x);
    }
    deliver();
  }
  // No message announces the departure; the others can only find the player missing from their
  // lists. An id stands at most once in a list, so going on after the erase skips nothing that
  // matters.
  void leave(int i) {
    m[i]->gone = true;
    for (auto& x : m) {
      auto& p = x->net.players;
      for (size_t k = 0; k < p.size(); ++k)
        if (p[k].id == m[i]->id) p.erase(p.begin() + long(k));
    }
  }

  std::vector<std::unique_ptr<Machine>> m;
};

TEST_F(NetPeers, HostAndTwoClientsRaceAndOneLeaves) {
  // Lobby: the host starts once both clients' cars are in.
  bool started = false;
  for (int frame = 0; frame < 200; ++frame) {
    each([&](Machine& x) {
      if (x.session.role == NET_ROLE_HOST) {
        // The host finishes the set-up once; after that it waits while the clients catch up.
        if (started) return;
        netExchangeSetup(&x.session, &x.record);
        if (x.record.gridKind[1] == 2 && x.record.gridKind[2] == 2) {
          netFinishSetup(&x.session, &x.record);
          started = true;
        }
      } else if (x.session.phase == NET_PHASE_SETUP) {
        netExchangeSetup(&x.session, &x.record);
      } else if (x.session.phase == NET_PHASE_EXCHANGE) {
        netFinishSetup(&x.session, &x.record);
      }
    });
    if (m[1]->session.phase == NET_PHASE_WAITING && m[2]->session.phase == NET_PHASE_WAITING) break;
  }
  ASSERT_TRUE(started);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(m[i]->session.phase, NET_PHASE_WAITING) << i;
  // The number is the client's entry in the host's list plus one: 0x7100 is entry 0 and gets 1,
  // 0x7200 is entry 1 and gets 2.
  EXPECT_EQ(m[1]->proto.ownNumber, 1);
  EXPECT_EQ(m[2]->proto.ownNumber, 2);
  EXPECT_STREQ(m[0]->record.gridName[1], "ANNA");
  EXPECT_STREQ(m[0]->record.gridName[2], "BO");
  EXPECT_EQ(m[0]->record.gridModel[2], 5);
  // Each client sees the host's car in its own slot and keeps its own as car 0.
  EXPECT_STREQ(m[1]->record.gridName[1], "HOST");
  EXPECT_STREQ(m[1]->record.gridName[2], "BO");
  // A client swaps slot 0 with its own number: for number 2 the host moves to slot 2, BO to slot
  // 0, and ANNA stays in slot 1.
  EXPECT_STREQ(m[2]->record.gridName[2], "HOST");
  EXPECT_STREQ(m[2]->record.gridName[1], "ANNA");
  EXPECT_STREQ(m[2]->record.gridName[0], "BO");
  EXPECT_EQ(m[2]->record.carCount, 3);
  EXPECT_EQ(m[2]->record.track, 2);

  // The race, as the loader builds it from each record.
  for (int i = 0; i < 3; ++i) {
    Machine& x = *m[i];
    // in() loads carCount from this, so it has to be set before the first barrier step.
    x.carsInRace = x.record.carCount;
    for (int c = 0; c < x.carsInRace; ++c) {
      x.rows[c].kind = c == 0 ? 2 : x.record.gridKind[c];
      x.bodies[c].posX = x.bodies[c].posZ = 50;
    }
    // Own cars stand at 100, 110 and 120, all others at 50, so a position that never arrived is
    // still 50 at the end.
    x.bodies[0].posX = 100 + 10 * x.proto.ownNumber;
    x.cars[0].state = 10;
  }
  int racing = 0;
  // Twenty frames with all three racing leave time for the two hops from one client through the
  // host to the other; the limit of 300 ends a run stuck in a barrier.
  for (int frame = 0; frame < 300 && racing < 20; ++frame) {
    each([&](Machine& x) {
      if (x.session.phase == NET_PHASE_WAITING) netReadyBarrier(&x.session);
      else if (x.session.phase == NET_PHASE_STARTING) netStartBarrier(&x.session);
      else if (x.session.phase == NET_PHASE_RACING) {
        netSendCarStates(&x.session, x.cars, x.bodies);
        netReceiveCarStates(&x.session, x.cars, x.bodies);
      }
    });
    if (m[0]->session.phase == NET_PHASE_RACING && m[1]->session.phase == NET_PHASE_RACING &&
        m[2]->session.phase == NET_PHASE_RACING)
      ++racing;
  }
  ASSERT_EQ(racing, 20);
  // Rows are machines, columns their own slots: machine 1 has itself (110) first, the host (100)
  // in slot 1 and the other client (120) in slot 2.
  const double want[3][3] = {{100, 110, 120}, {110, 100, 120}, {120, 110, 100}};
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m[i]->bodies[c].posX, want[i][c]) << "machine " << i << " car " << c;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m[i]->proto.raceCarCount, 3);

  // Client b leaves: the host raises its quit, client a hears it for its car 2.
  leave(2);
  bool hostSaw = false, clientSaw = false;
  // The host looks for missing players on every 36th receive, so 80 frames cover that and the
  // frame that carries the quit on.
  for (int frame = 0; frame < 80; ++frame) {
    each([&](Machine& x) {
      netSendCarStates(&x.session, x.cars, x.bodies);
      netReceiveCarStates(&x.session, x.cars, x.bodies);
      // Checked right after the receive, since the next send clears the notice. Client 1 swaps
      // only slots 0 and 1, so the leaver is player 2 on both machines.
      if (netNotice == NET_NOTICE_PLAYER_QUIT && noticePlayer == 2)
        (x.session.role == NET_ROLE_HOST ? hostSaw : clientSaw) = true;
    });
  }
  EXPECT_TRUE(hostSaw);
  EXPECT_TRUE(clientSaw);
  EXPECT_EQ(netDropTotal(), 0u);  // nothing a valid peer sent was dropped
}

}  // namespace
