// Seeded hostile input in every phase: whatever arrives, nothing changes beyond what a valid
// message of its sender may change.
#include <cmath>
#include <limits>

#include "tests/game/net/net_fixture.h"

namespace {

struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1103515245u + 12345u;
    return s >> 8;
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

// One hostile message: random bytes of any size with a real type word, a valid message with a
// bit flipped, a car state with a bad value, out-of-range bytes or car numbers, notices, or a
// message of the other role.
std::vector<uint8_t> hostile(Rng& r, int16_t ownCar) {
  static const uint32_t types[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 0, 2, 11, 0xFFFFFFFFu};
  const double oddValues[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e300, -5000, 6000};
  const uint32_t type = types[r.below(13)];
  switch (r.below(7)) {
    case 0: {  // any size, random contents
      std::vector<uint8_t> b = datakit::netRawMsg(type, r.below(1025));
      for (size_t i = 4; i < b.size(); ++i) b[i] = uint8_t(r.next());
      return b;
    }
    case 1: {  // a valid car state with one bit flipped
      datakit::NetCarStateFields f;
      f.car = ownCar;
      f.values[datakit::kNetPosX] = 1000;
      f.values[datakit::kNetPosZ] = 1000;
      std::vector<uint8_t> b = datakit::netCarStateMsg(f);
      const uint32_t bit = r.below(198 * 8);
      b[bit / 8] ^= uint8_t(1u << (bit % 8));
      return b;
    }
    case 2: {  // an odd value in one of the f64s
      datakit::NetCarStateFields f;
      f.car = ownCar;
      f.values[r.below(20)] = oddValues[r.below(6)];
      if (r.below(2)) f.sway[r.below(2)] = oddValues[r.below(3)];
      return datakit::netCarStateMsg(f);
    }
    case 3: {  // byte fields and the word out of range, car numbers -1..30
      datakit::NetCarStateFields f;
      f.car = int16_t(int(r.below(32)) - 1);
      f.state = int16_t(int(r.below(40)) - 20);
      f.bytes[r.below(6)] = int8_t(r.next());
      f.word = r.below(2) ? 0 : r.next();
      return datakit::netCarStateMsg(f);
    }
    case 4: {  // notices
      datakit::NetCarStateFields f;
      f.car = ownCar;
      static const int16_t codes[] = {NET_NOTICE_ELIMINATION, NET_NOTICE_HOST_QUIT, NET_NOTICE_HOST_RESTART,
                                      NET_NOTICE_PLAYER_QUIT, 1, -1, 32767};
      f.notice = codes[r.below(7)];
      f.noticePlayer = int16_t(int(r.below(34)) - 2);
      return datakit::netCarStateMsg(f);
    }
    case 5: {  // set-ups and numbers
      datakit::NetSetupFields f;
      f.carCount = int32_t(r.below(12)) - 1;
      f.playerCount = int32_t(r.below(30)) - 2;
      f.kind[r.below(8)] = int32_t(r.below(5)) - 1;
      f.model[r.below(8)] = int32_t(r.below(14)) - 1;
      f.names[r.below(8)] = std::string(20, char(r.below(256)));
      return r.below(2) ? datakit::netSetupMsg(f) : datakit::netPlayerNumberMsg(r.below(30));
    }
    default:  // barrier messages, client cars
      return r.below(3) ? datakit::netSignalMsg(types[r.below(9)])
                        : datakit::netClientCarMsg(r.below(14), r.below(4), std::string(r.below(20), '\x07'));
  }
}

class NetFuzz : public NetRace {
 protected:
  // Setup record bytes without the fields a given slot's sender may set.
  static std::vector<uint8_t> setupWithout(RaceSetupRecord r, int slot) {
    if (slot >= 0) {
      r.gridModel[slot] = r.gridKind[slot] = 0;
      std::memset(r.gridName[slot], 0, NAME_BYTES);
    }
    r.gridKind[0] = 0;
    std::vector<uint8_t> b(RACE_SETUP_BYTES);
    raceSetupWrite(r, b.data());
    return b;
  }
  void step(int phase) {
    switch (phase) {
      case NET_PHASE_SETUP: netExchangeSetup(&session, &setup); break;
      case NET_PHASE_WAITING: netReadyBarrier(&session); break;
      case NET_PHASE_STARTING: netStartBarrier(&session); break;
      default:
        netReceiveCarStates(&session, cars, bodies);
        break;
    }
  }
};

TEST_F(NetFuzz, HostTakesNothingButTheSendersOwn) {
  open(NET_ROLE_HOST);
  addPeer("a");
  addPeer("hostile");
  race(4, {1, 2});
  setup.carCount = 4;
  Rng r{20261216};
  for (int phase : {NET_PHASE_SETUP, NET_PHASE_WAITING, NET_PHASE_STARTING, NET_PHASE_RACING}) {
    session.phase = phase;
    for (int round = 0; round < 40; ++round) {
      CarRecord before[MAX_CARS];
      std::memcpy(static_cast<void*>(before), cars, sizeof cars);
      const std::vector<uint8_t> rec = setupWithout(setup, 2);
      const int flagA = netProtocol.readyFlags[0];
      for (int k = 0; k < 60; ++k) inject(1, hostile(r, 2));
      for (int k = 0; k < 6; ++k) step(phase);
      EXPECT_EQ(session.phase, phase) << phase;
      for (int c : {0, 1, 3}) EXPECT_EQ(std::memcmp(&before[c], &cars[c], sizeof(CarRecord)), 0) << phase << " car " << c;
      EXPECT_EQ(setupWithout(setup, 2), rec) << phase;
      EXPECT_EQ(netProtocol.readyFlags[0], flagA);
      if (netNotice != 0) {
        EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT);
        EXPECT_EQ(noticePlayer, 2);
      }
      EXPECT_GE(bodies[2].posX, -2353.0);
      EXPECT_LE(bodies[2].posX, 4706.0);
      EXPECT_TRUE(std::isfinite(cars[2].raceTime));
      EXPECT_TRUE(net.inbox.empty());
      ClearNetNotices();
      net.sent.clear();
    }
  }
  EXPECT_GT(netDropTotal(), 1000u);
  // At most one line a second per sender and reason: the fuzz ran at one clock instant.
  EXPECT_LE(countOf(log(), "Network: dropped"), int(NET_DROP_REASONS) * 2);
}

TEST_F(NetFuzz, ClientTakesNothingFromOthersAndNeverItsOwnCar) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  addPeer("hostile");
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 2;
  race(4, {});
  Rng r{77};
  for (int phase : {NET_PHASE_SETUP, NET_PHASE_WAITING, NET_PHASE_STARTING, NET_PHASE_RACING}) {
    session.phase = phase;
    for (int round = 0; round < 40; ++round) {
      CarRecord before[MAX_CARS];
      std::memcpy(static_cast<void*>(before), cars, sizeof cars);
      // The hostile peer's messages change nothing at all; the host's malformed ones may
      // move other cars within their ranges, never car 0.
      for (int k = 0; k < 40; ++k) inject(1, hostile(r, 0));
      for (int k = 0; k < 6; ++k) step(phase);
      EXPECT_EQ(std::memcmp(before, cars, sizeof cars), 0) << phase;
      EXPECT_EQ(session.phase, phase);
      EXPECT_EQ(netProtocol.ownNumber, 2);
      EXPECT_EQ(netProtocol.hostIndex, 0);
      EXPECT_EQ(netNotice, 0);
      for (int k = 0; k < 40; ++k) {
        std::vector<uint8_t> b = hostile(r, 0);
        if (b.size() >= 4 && (b[0] == 4 || b[0] == 10 || b[0] == 8)) continue;  // the host's to give
        inject(0, b);
      }
      for (int k = 0; k < 6; ++k) step(phase);
      EXPECT_EQ(std::memcmp(&before[0], &cars[0], sizeof(CarRecord)), 0) << phase;
      for (int c = 1; c < 4; ++c) {
        EXPECT_TRUE(std::isfinite(bodies[c].posX) && bodies[c].posX >= -2353.0 && bodies[c].posX <= 4706.0);
        EXPECT_TRUE(cars[c].out == 0 || cars[c].out == 1);
        EXPECT_TRUE(cars[c].turboMode >= 0 && cars[c].turboMode <= 2);
      }
      if (netNotice != 0) {
        EXPECT_TRUE(netNotice == NET_NOTICE_ELIMINATION || netNotice == NET_NOTICE_HOST_QUIT ||
                    netNotice == NET_NOTICE_HOST_RESTART || netNotice == NET_NOTICE_PLAYER_QUIT);
        EXPECT_TRUE(noticePlayer >= 0 && noticePlayer < 4);
      }
      EXPECT_EQ(netProtocol.ownNumber, 2);
      EXPECT_TRUE(net.inbox.empty() || phase != NET_PHASE_RACING);
      net.inbox.clear();
      ClearNetNotices();
      session.phase = phase;
      raceEndRequest = 0;
    }
  }
}

}  // namespace
