// The race protocol on the fake transport: this machine as host or client, remote peers the test
// adds, messages it injects (built by datakit) and the ones this machine sent.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datakit/netmsg.h"
#include "engine/core/log.h"
#include "engine/net/net.h"
#include "engine/net/net_local.h"
#include "game/net/net_protocol.h"
#include "game/program/shell.h"
#include "game/state/net_notice.h"
#include "game/state/race_state.h"
#include "platform/dplay/fake.h"
#include "platform/host/files.h"
#include "tests/support/tempdir.h"

class NetRace : public ::testing::Test {
 protected:
  static constexpr DPID kPeer0 = 0x100;  // remote peers are kPeer0 + table index

  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    gameState = GameState{};
    fsSetRoot(dir.path());
    logClose();
    logOpen();
    logToConsole = 0;
    logToFile = 1;
    dpFakeInstall(&net);
    netMode = 0;
    netPlayerTable = NetPlayerTable{};
    netSeen = NetSeenPlayers{};
    appClock = 100000;
    netCheckFinishLaps = 1;
    netRaceClock = 0.0;
    netMsgReset();
    session = NetSession{};
    setup = RaceSetupRecord{};
    std::memset(rows, 0, sizeof rows);
    std::memset(static_cast<void*>(cars), 0, sizeof cars);
    std::memset(static_cast<void*>(bodies), 0, sizeof bodies);
    PlayerRecords = rows;
    CarRecords = cars;
    BodyRecords = bodies;
  }
  void TearDown() override {
    if (netObject) netObject->Release();
    netObject = nullptr;
    netMode = 0;
    netPlayerTable = NetPlayerTable{};
    dpFakeInstall(nullptr);
    netCheckFinishLaps = 1;
    netRaceClock = 0.0;
    raceState = RaceState{};
    recordsState = RecordsState{};
    ClearNetNotices();
    logClose();
    logToFile = 0;
    fsSetRoot(".");
  }

  // This machine joins (as a client) or creates (as the host) the session.
  void open(int32_t role) {
    ASSERT_EQ(netCreate(&DPSPGUID_FAKE, &netObject), DP_OK);
    DPSESSIONDESC2 d{};
    ASSERT_EQ(netObject->Open(&d, role == NET_ROLE_HOST ? DPOPEN_CREATE : DPOPEN_JOIN), DP_OK);
    DPID id = 0;
    ASSERT_EQ(netObject->CreatePlayer(&id, nullptr, nullptr, nullptr, 0, 0), DP_OK);
    netPlayerTable.localPlayer = id;
    netMode = role == NET_ROLE_HOST ? NET_MODE_HOST : NET_MODE_CLIENT;
    session.role = role;
  }
  // Remote peer at table index i (peers are added in index order).
  void addPeer(const char* name, bool host = false) {
    const DPID id = kPeer0 + DPID(net.players.size() + departed);
    net.players.push_back(FakePlayer{id, name, host, 5});
    ASSERT_EQ(netRefreshPlayers(), 1);
  }
  void removePeer(uint32_t index) {
    const DPID id = kPeer0 + index;
    for (size_t i = 0; i < net.players.size(); ++i)
      if (net.players[i].id == id) {
        net.players.erase(net.players.begin() + long(i));
        ++departed;
      }
  }
  void inject(uint32_t fromIndex, const std::vector<uint8_t>& bytes) {
    net.inbox.push_back(FakeMessage{kPeer0 + fromIndex, 0, bytes});
  }
  void injectSystem(uint32_t type) {
    std::vector<uint8_t> b(12, 0);
    std::memcpy(b.data(), &type, 4);
    net.inbox.push_back(FakeMessage{DPID_SYSMSG, 0, b});
  }
  // Sent messages of a type (0 = any) to peer index `to` (-1 = any peer).
  int sent(uint32_t type, int to = -1) const {
    int n = 0;
    for (const FakeMessage& m : net.sent) {
      const uint32_t t = m.bytes.size() >= 4 ? uint32_t(m.bytes[0] | m.bytes[1] << 8) : 0;
      if ((type == 0 || t == type) && (to < 0 || m.to == kPeer0 + uint32_t(to))) ++n;
    }
    return n;
  }
  std::vector<const FakeMessage*> sentOf(uint32_t type) const {
    std::vector<const FakeMessage*> out;
    for (const FakeMessage& m : net.sent)
      if (m.bytes.size() >= 4 && m.bytes[0] == type) out.push_back(&m);
    return out;
  }
  // A race of `n` cars in which the given slots are remote humans (kind 2), the rest computers.
  void race(int32_t n, std::vector<int32_t> humans) {
    carCount = n;
    for (int32_t i = 0; i < PLAYER_ROWS; ++i) rows[i].kind = i == 0 ? 2 : 1;
    for (int32_t h : humans) {
      rows[h].kind = 2;
      // The host names the player of each human slot when it takes its car in the lobby.
      if (h >= 1 && h < GRID_SLOTS && uint32_t(h - 1) < netPlayerTable.count)
        netProtocol.slotHolder[h] = netPlayerTable.ids[h - 1];
    }
    for (int32_t i = 0; i < n; ++i) {
      bodies[i].posX = 1000 + i;
      bodies[i].posZ = 1100 + i;
      std::snprintf(rows[i].name, sizeof rows[i].name, "P%d", i);
    }
    session.phase = NET_PHASE_RACING;
  }
  std::string log() const { return dir.exists("Default.fil") ? dir.read("Default.fil") : std::string(); }
  static int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  // A car state as a valid peer sends it (its race time one the host's race clock, 0 unless a test
  // sets it, allows).
  static datakit::NetCarStateFields carState(int16_t car) {
    datakit::NetCarStateFields f;
    f.car = car;
    f.values[datakit::kNetY] = 120.5;
    f.values[datakit::kNetPosX] = 1200.25;
    f.values[datakit::kNetPosZ] = 1300.75;
    f.values[datakit::kNetSpeed] = 33.0;
    f.values[datakit::kNetRaceTime] = 0.5;
    f.values[datakit::kNetHeading] = 1.5;
    return f;
  }

  qxtest::TempDir dir;
  FakeNetwork net;
  NetSession session{};
  RaceSetupRecord setup{};
  PlayerRecord rows[PLAYER_ROWS];
  CarRecord cars[MAX_CARS];
  BodyRecord bodies[MAX_CARS];
  uint32_t departed = 0;
};
