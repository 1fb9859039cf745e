#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "tests/game/net/net_fixture.h"

namespace {

using datakit::NetCarStateFields;

std::vector<uint8_t> bytesOf(const uint8_t* b, size_t n) { return std::vector<uint8_t>(b, b + n); }

// ---- Messages ----

TEST(NetMessages, EachTypeWritesItsTableBytes) {
  for (uint32_t t : {3u, 4u, 8u, 9u, 10u}) {
    uint8_t b[4];
    netWriteSignal(t, b);
    EXPECT_EQ(bytesOf(b, 4), datakit::netSignalMsg(t)) << t;
    EXPECT_TRUE(netParseSignal(b, 4, t));
    EXPECT_FALSE(netParseSignal(b, 4, t == 3 ? 4 : 3));
  }
  uint8_t pn[8];
  netWritePlayerNumber(5, pn);
  EXPECT_EQ(bytesOf(pn, 8), datakit::netPlayerNumberMsg(5));

  NetClientCarMessage cc{7, 2, "ANNA"};
  uint8_t cb[27];
  netWriteClientCar(cc, cb);
  EXPECT_EQ(bytesOf(cb, 27), datakit::netClientCarMsg(7, 2, "ANNA"));

  datakit::NetSetupFields sf;
  sf.track = 4;
  sf.cup = 1;
  sf.mode = 1;
  sf.carCount = 3;
  sf.playerCount = 2;
  sf.names[0] = "HOST";
  sf.names[2] = "BO";
  NetSetupMessage sm{};
  ASSERT_TRUE(netParseSetup(datakit::netSetupMsg(sf).data(), 244, sm));
  EXPECT_EQ(sm.track, 4);
  EXPECT_EQ(sm.carCount, 3);
  EXPECT_EQ(sm.kind[2], 1);
  EXPECT_EQ(sm.model[7], 7);
  EXPECT_STREQ(sm.name[2], "BO");
  uint8_t sb[244];
  netWriteSetup(sm, sb);
  EXPECT_EQ(bytesOf(sb, 244), datakit::netSetupMsg(sf));

  NetCarStateFields f;
  f.car = 3;
  f.state = -2;
  f.notice = NET_NOTICE_PLAYER_QUIT;
  f.noticePlayer = 2;
  for (int i = 0; i < 20; ++i) f.values[i] = 0.5 * i - 3;
  f.word = 1;
  f.sway[0] = -7.25;
  f.sway[1] = 8.5;
  const int8_t bytes[6] = {1, 2, 3, 1, 1, 0};
  std::memcpy(f.bytes, bytes, 6);
  const std::vector<uint8_t> golden = datakit::netCarStateMsg(f);
  ASSERT_EQ(golden.size(), 198u);
  NetCarStateMessage m{};
  ASSERT_TRUE(netParseCarState(golden.data(), golden.size(), m));
  EXPECT_EQ(m.car, 3);
  EXPECT_EQ(m.state, -2);
  EXPECT_EQ(m.posX, 0.5 * 5 - 3);
  EXPECT_EQ(m.raceTime, 0.5 * 19 - 3);
  EXPECT_EQ(m.swayAlong, 8.5);
  EXPECT_EQ(m.finishPlace, 3);
  uint8_t cs[198];
  netWriteCarState(m, cs);
  EXPECT_EQ(bytesOf(cs, 198), golden);
}

TEST(NetMessages, OnlyTheTypesOwnSizeParses) {
  const struct {
    uint32_t type, size;
  } cases[] = {{1, 8}, {3, 4}, {4, 4}, {5, 198}, {6, 244}, {7, 27}, {8, 4}, {9, 4}, {10, 4}, {2, 0}, {11, 0}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(netMessageSize(c.type), c.size) << c.type;
  NetCarStateMessage m;
  NetSetupMessage s;
  NetClientCarMessage cc;
  uint32_t n;
  for (size_t size = 0; size <= 1024; ++size) {
    const std::vector<uint8_t> b5 = datakit::netRawMsg(5, size), b6 = datakit::netRawMsg(6, size),
                               b7 = datakit::netRawMsg(7, size), b1 = datakit::netRawMsg(1, size),
                               b9 = datakit::netRawMsg(9, size);
    EXPECT_EQ(netParseCarState(b5.data(), size, m), size == 198) << size;
    EXPECT_EQ(netParseSetup(b6.data(), size, s), size == 244) << size;
    EXPECT_EQ(netParseClientCar(b7.data(), size, cc), size == 27) << size;
    EXPECT_EQ(netParsePlayerNumber(b1.data(), size, n), size == 8) << size;
    EXPECT_EQ(netParseSignal(b9.data(), size, 9), size == 4) << size;
  }
}

TEST(NetMessages, PeerNamesAlwaysEndInZero) {
  std::vector<uint8_t> b = datakit::netClientCarMsg(1, 2, std::string(15, 'X'));
  NetClientCarMessage m;
  ASSERT_TRUE(netParseClientCar(b.data(), b.size(), m));
  EXPECT_EQ(std::strlen(m.name), 14u);
}

TEST(NetMessages, CarStateRanges) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  NetCarStateMessage base{};
  ASSERT_TRUE(netParseCarState(datakit::netCarStateMsg(NetCarStateFields{}).data(), 198, base));
  ASSERT_TRUE(netCarStateValid(base, 4));
  struct Case {
    const char* what;
    void (*edit)(NetCarStateMessage&);
  };
  static double bad;
  const Case cases[] = {
      {"x below the world", [](NetCarStateMessage& m) { m.posX = -2354; }},
      {"z above the world", [](NetCarStateMessage& m) { m.posZ = 4707; }},
      {"contact far out", [](NetCarStateMessage& m) { m.contactX = 1e9; }},
      {"height", [](NetCarStateMessage& m) { m.y = 51201; }},
      {"speed", [](NetCarStateMessage& m) { m.speed = -1.1e4; }},
      {"velocity", [](NetCarStateMessage& m) { m.velZ = 2e4; }},
      {"angle", [](NetCarStateMessage& m) { m.heading = 2e6; }},
      {"state", [](NetCarStateMessage& m) { m.state = 4; }},
      {"state 11", [](NetCarStateMessage& m) { m.state = 11; }},
      {"finish place", [](NetCarStateMessage& m) { m.finishPlace = 5; }},
      {"negative place", [](NetCarStateMessage& m) { m.finishPlace = -1; }},
      {"out", [](NetCarStateMessage& m) { m.out = 2; }},
      {"locked", [](NetCarStateMessage& m) { m.locked = -1; }},
      {"squash", [](NetCarStateMessage& m) { m.squashPending = 3; }},
      {"sliding", [](NetCarStateMessage& m) { m.sliding = 9; }},
      {"throttle word", [](NetCarStateMessage& m) { m.throttleHigh = 2; }},
      {"turbo", [](NetCarStateMessage& m) { m.turboMode = 3; }},
      {"race time", [](NetCarStateMessage& m) { m.raceTime = bad; }},
  };
  for (double v : {inf, -inf, nan}) {
    bad = v;
    for (const Case& c : cases) {
      NetCarStateMessage m = base;
      c.edit(m);
      EXPECT_FALSE(netCarStateValid(m, 4)) << c.what << " " << v;
    }
  }
  for (int16_t s : {0, 10, -1, -2, -3, 1, 2, 3}) {
    NetCarStateMessage m = base;
    m.state = s;
    m.finishPlace = 4;
    m.turboMode = 2;
    m.posX = -2353;
    m.posZ = 4706;
    EXPECT_TRUE(netCarStateValid(m, 4)) << s;
  }
}

TEST(NetMessages, ApplyCopiesTheFieldsAndTheTurboStart) {
  CarRecord car{};
  BodyRecord body{};
  body.posX = 10;
  body.posZ = 20;
  const double copies[6] = {1, 2, 3, 4, 5, 6};  // x three times, then z three times
  std::copy(copies, copies + 6, body.posCopies);
  car.state = 2;
  car.turboMode = 0;
  NetCarStateMessage m{};
  NetCarStateFields f;
  f.values[datakit::kNetPosX] = 30;
  f.values[datakit::kNetPosZ] = 40;
  f.values[datakit::kNetSpeed] = 12;
  f.bytes[1] = 1;   // turbo boost
  f.bytes[2] = -1;  // widened with the sign
  ASSERT_TRUE(netParseCarState(datakit::netCarStateMsg(f).data(), 198, m));
  netApplyCarState(m, car, body);
  EXPECT_EQ(body.posX, 30);
  // The position the car had is each axis' first copy, the old first copy its second; the
  // third copies stay.
  const double after[6] = {10, 1, 3, 20, 4, 6};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(body.posCopies[k], after[k]) << k;
  EXPECT_EQ(body.speed, 12);
  EXPECT_EQ(car.state, 2);  // 0 is nothing new
  EXPECT_EQ(car.turboMode, 1);
  EXPECT_EQ(car.remoteTurboStart, 1);
  EXPECT_EQ(car.finishPlace, -1);
  EXPECT_EQ(car.netFresh, 1);
  netApplyCarState(m, car, body);
  EXPECT_EQ(car.remoteTurboStart, 0);  // the same mode again
}

// ---- Lobby ----

TEST_F(NetRace, ClientTakesItsNumberOnlyFromTheHostEntry) {
  open(NET_ROLE_CLIENT);
  addPeer("other");
  addPeer("host", true);
  setup.gridModel[0] = 6;
  std::strcpy(setup.gridName[0], "ME");
  inject(0, datakit::netPlayerNumberMsg(3));  // not the host
  inject(1, datakit::netPlayerNumberMsg(24));  // out of range
  for (int i = 0; i < 6; ++i) netExchangeSetup(&session, &setup);
  EXPECT_EQ(netProtocol.hostIndex, -1);
  EXPECT_EQ(session.phase, NET_PHASE_SETUP);
  EXPECT_EQ(netDropCount(0, NET_DROP_SENDER), 1u);
  EXPECT_EQ(netDropCount(1, NET_DROP_RANGE), 1u);
  inject(1, datakit::netPlayerNumberMsg(2));
  inject(1, datakit::netPlayerNumberMsg(5));  // a second number is ignored
  for (int i = 0; i < 6; ++i) EXPECT_EQ(netExchangeSetup(&session, &setup), 0);
  EXPECT_EQ(netProtocol.hostIndex, 1);
  EXPECT_EQ(netProtocol.ownNumber, 2);
  EXPECT_EQ(session.phase, NET_PHASE_EXCHANGE);
  EXPECT_EQ(netMapPlayer(0), 2);
  EXPECT_EQ(netMapPlayer(2), 0);
  EXPECT_EQ(netMapPlayer(5), 5);
  // The client's car goes to the host only.
  ASSERT_EQ(sent(7), 1);
  EXPECT_EQ(sentOf(7)[0]->bytes, datakit::netClientCarMsg(6, 2, "ME"));
  EXPECT_EQ(sent(7, 1), 1);
  netMsgReset();
  EXPECT_EQ(netProtocol.hostIndex, -1);
  EXPECT_EQ(netMapPlayer(0), 0);
}

TEST_F(NetRace, HostNumbersEveryEntryAndTakesTheCarsOfTheFirstSeven) {
  open(NET_ROLE_HOST);
  for (int i = 0; i < 8; ++i) addPeer("c");
  setup.carCount = 8;
  setup.gameMode = 1;
  for (int i = 0; i < 8; ++i) {
    setup.gridKind[i] = 1;
    setup.gridOrder[i] = i;
  }
  inject(1, datakit::netClientCarMsg(9, 2, "BEA"));
  inject(7, datakit::netClientCarMsg(4, 2, "LATE"));   // index 7 has no slot
  inject(2, datakit::netClientCarMsg(11, 2, "BAD"));   // no such model
  inject(3, datakit::netClientCarMsg(1, 1, "KIND"));   // not a human's kind
  inject(4, datakit::netSignalMsg(4));                 // a host's message
  for (int i = 0; i < 5; ++i) EXPECT_EQ(netExchangeSetup(&session, &setup), 0);
  EXPECT_EQ(sent(0), 0);
  EXPECT_EQ(netExchangeSetup(&session, &setup), 1);  // 0 -> 8 players
  EXPECT_EQ(session.playerCount, 8);
  // The eighth client has no car: its number says so, and the host says it on its side.
  EXPECT_EQ(sent(1), 8);
  EXPECT_EQ(sent(1, 7), 1);
  EXPECT_EQ(sentOf(1)[7]->bytes, datakit::netPlayerNumberMsg(8));
  EXPECT_EQ(countOf(log(), "the game is full (8 cars): player 8 has no car"), 1);
  EXPECT_EQ(sentOf(1)[3]->bytes, datakit::netPlayerNumberMsg(4));
  EXPECT_EQ(sent(6), 8);
  EXPECT_EQ(setup.gridModel[2], 9);
  EXPECT_EQ(setup.gridKind[2], 2);
  EXPECT_STREQ(setup.gridName[2], "BEA");
  EXPECT_EQ(setup.gridKind[0], 2);
  EXPECT_EQ(setup.gridKind[8 - 1], 1);
  EXPECT_EQ(netDropCount(7, NET_DROP_SENDER), 1u);
  EXPECT_EQ(netDropCount(2, NET_DROP_RANGE), 1u);
  EXPECT_EQ(netDropCount(3, NET_DROP_RANGE), 1u);
  EXPECT_EQ(netDropCount(4, NET_DROP_SENDER), 1u);
  EXPECT_EQ(netDropTotal(), 4u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(netExchangeSetup(&session, &setup), 0);  // unchanged
  EXPECT_EQ(countOf(log(), "the game is full"), 1) << "said once per player";
}

// A machine that drops its player and makes another lands in the same entry as a new player each
// time: every one is told it has no car, the host's terminal hears of the entry once, in the
// lobby and in the race that follows.
TEST_F(NetRace, HostSaysAFullGameOncePerEntryWhoeverTakesIt) {
  open(NET_ROLE_HOST);
  for (int i = 0; i < 8; ++i) addPeer("c");
  setup.carCount = 2;
  for (int i = 0; i < 8; ++i) setup.gridKind[i] = 1;
  auto exchange = [&] {
    for (int i = 0; i < 6; ++i) netExchangeSetup(&session, &setup);
  };
  exchange();
  for (DPID k = 0; k < 3; ++k) {
    net.players.pop_back();
    net.players.push_back(FakePlayer{kPeer0 + 50 + k, "c", false, 5});
    net.sent.clear();
    exchange();
    EXPECT_EQ(netPlayerTable.ids[7], kPeer0 + 50 + k);
    ASSERT_EQ(sent(1, 50 + int(k)), 1) << k;
    EXPECT_EQ(sentOf(1).back()->bytes, datakit::netPlayerNumberMsg(8)) << k;
  }
  race(2, {});
  for (int i = 0; i < 72; ++i) netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(countOf(log(), "player 8 has no car and is turned away"), 1) << log();
}

TEST_F(NetRace, ClientTurnedAwayFromAFullGameSaysSoAndLeaves) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  inject(0, datakit::netPlayerNumberMsg(8));
  for (int i = 0; i < 6; ++i) netExchangeSetup(&session, &setup);
  EXPECT_EQ(netProtocol.refused, 1);
  EXPECT_EQ(netProtocol.hostIndex, -1);
  EXPECT_EQ(session.phase, NET_PHASE_SETUP);
  EXPECT_EQ(netMode, 0u) << "the session is left";
  EXPECT_EQ(sent(7), 0) << "no car for a game it is not in";
  EXPECT_EQ(countOf(log(), "the game is full (8 cars): the host has no car for this machine"), 1);
}

// A machine that joins a race under way hears the host's car states with its number: it is told
// the race has started, not that the game is full.
TEST_F(NetRace, ClientTurnedAwayFromARaceUnderWaySaysTheRaceHasStarted) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  NetCarStateFields f;
  f.car = 0;
  inject(0, datakit::netCarStateMsg(f));
  inject(0, datakit::netPlayerNumberMsg(23));
  inject(0, datakit::netCarStateMsg(f));
  for (int i = 0; i < 6; ++i) netExchangeSetup(&session, &setup);
  EXPECT_EQ(netProtocol.refused, 1);
  EXPECT_EQ(netProtocol.hostIndex, -1);
  EXPECT_EQ(netMode, 0u) << "the session is left";
  EXPECT_EQ(countOf(log(), "the race has started: the host has no car for this machine"), 1) << log();
  EXPECT_EQ(countOf(log(), "the game is full"), 0);
}

// A player who leaves the lobby frees its entry and its slot: the next one to join takes both,
// and the race set-up every machine gets names the players who are there and no one else.
TEST_F(NetRace, HostLobbyGivesALeaversSlotToTheNextAndCountsOnlyPresentCars) {
  open(NET_ROLE_HOST);
  setup.gameMode = 2;  // a time trial: one car per player
  setup.carCount = 1;
  for (int i = 0; i < 8; ++i) {
    setup.gridKind[i] = 1;
    setup.gridOrder[i] = i;
  }
  auto exchange = [&] {
    for (int i = 0; i < 6; ++i) netExchangeSetup(&session, &setup);
  };
  auto lastSetup = [&](int to) {
    const FakeMessage* last = nullptr;
    for (const FakeMessage& m : net.sent)
      if (m.bytes.size() == NETMSG_SETUP_BYTES && m.bytes[0] == 6 && m.to == kPeer0 + uint32_t(to)) last = &m;
    NetSetupMessage out{};
    EXPECT_TRUE(last && netParseSetup(last->bytes.data(), last->bytes.size(), out));
    return out;
  };
  addPeer("a");
  inject(0, datakit::netClientCarMsg(4, 2, "CLA"));
  exchange();
  exchange();
  EXPECT_EQ(setup.carCount, 2);
  EXPECT_EQ(setup.gridKind[1], 2);
  // a leaves: its car leaves the set-up.
  removePeer(0);
  exchange();
  EXPECT_EQ(setup.gridKind[1], 1);
  EXPECT_EQ(setup.carCount, 1);
  EXPECT_EQ(session.playerCount, 0);
  // b joins into a's entry, and is numbered slot 1.
  const DPID b = kPeer0 + 7;
  net.players.push_back(FakePlayer{b, "b", false, 5});
  net.sent.clear();
  exchange();
  EXPECT_EQ(netPlayerTable.ids[0], b);
  EXPECT_EQ(netPlayerTable.count, 1u);
  ASSERT_EQ(sentOf(1).size(), 1u);
  EXPECT_EQ(sentOf(1)[0]->bytes, datakit::netPlayerNumberMsg(1));
  net.inbox.push_back(FakeMessage{b, 0, datakit::netClientCarMsg(7, 2, "CLB")});
  exchange();
  exchange();
  EXPECT_EQ(setup.carCount, 2);
  EXPECT_EQ(setup.gridModel[1], 7);
  EXPECT_STREQ(setup.gridName[1], "CLB");
  const NetSetupMessage m = lastSetup(7);
  EXPECT_EQ(m.carCount, 2);
  EXPECT_EQ(m.kind[1], 2);
  EXPECT_EQ(m.model[1], 7);
  EXPECT_EQ(m.playerCount, 1);
  // Before b's car arrives, a's old car is not b's: a newcomer in a leaver's entry holds no slot.
  net.players.clear();
  net.players.push_back(FakePlayer{kPeer0 + 8, "c", false, 5});
  exchange();
  EXPECT_EQ(setup.gridKind[1], 1);
  EXPECT_EQ(setup.carCount, 1);
}

// Whoever joins once the race is set up has no car in it, a newcomer in a leaver's entry too: it
// is told (a number past the slots) instead of waiting in its lobby for ever.
TEST_F(NetRace, HostTurnsAwayWhoeverJoinsARaceUnderWay) {
  open(NET_ROLE_HOST);
  addPeer("a");
  addPeer("b");
  race(3, {1, 2});
  removePeer(1);
  net.players.push_back(FakePlayer{kPeer0 + 9, "late", false, 5});
  for (int i = 0; i < 36; ++i) netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(netPlayerTable.ids[1], kPeer0 + 9);
  ASSERT_EQ(sentOf(1).size(), 1u);
  EXPECT_EQ(sentOf(1)[0]->to, kPeer0 + 9);
  EXPECT_EQ(sentOf(1)[0]->bytes, datakit::netPlayerNumberMsg(23));
  EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT) << "b's slot is reported left, not taken over";
  EXPECT_EQ(noticePlayer, 2);
  for (int i = 0; i < 36; ++i) netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(countOf(log(), "the race has started: player 2 has no car in it and is turned away"), 1) << log();
  EXPECT_EQ(countOf(log(), "the game is full"), 0) << "seven machines are not eight cars";
}

TEST_F(NetRace, SevenDeparturesLeaveTheLobbyOpen) {
  open(NET_ROLE_HOST);
  setup.gameMode = 1;
  setup.carCount = 6;
  for (int i = 0; i < 8; ++i) setup.gridKind[i] = 1;
  for (DPID id = 1; id <= 8; ++id) {
    net.players.clear();
    net.players.push_back(FakePlayer{kPeer0 + 100 + id, "p", false, 5});
    net.sent.clear();
    for (int i = 0; i < 6; ++i) netExchangeSetup(&session, &setup);
    ASSERT_EQ(sentOf(1).size(), 1u) << id;
    EXPECT_EQ(sentOf(1)[0]->bytes, datakit::netPlayerNumberMsg(1)) << id;
    net.inbox.push_back(FakeMessage{kPeer0 + 100 + id, 0, datakit::netClientCarMsg(id % 11, 2, "P")});
  }
  for (int i = 0; i < 6; ++i) netExchangeSetup(&session, &setup);
  EXPECT_EQ(netPlayerTable.count, 1u);
  EXPECT_EQ(setup.gridKind[1], 2);
  for (int s = 2; s < 8; ++s) EXPECT_EQ(setup.gridKind[s], 1) << s;
  EXPECT_EQ(setup.carCount, 6) << "the menus' cars, the one player among them";
  EXPECT_EQ(countOf(log(), "the game is full"), 0);
}

TEST_F(NetRace, ClientFinishSetupTakesTheHostsSetupMapped) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  addPeer("other");
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 2;
  datakit::NetSetupFields f;
  f.track = 3;
  f.cup = 2;
  f.mode = 1;
  f.carCount = 3;
  f.playerCount = 2;
  f.kind[2] = 2;
  f.model[0] = 5;
  f.model[2] = 8;
  f.order[0] = 2;
  f.order[2] = 0;
  f.names[0] = "HOST";
  f.names[2] = "ME";
  datakit::NetSetupFields bad = f;
  bad.kind[1] = 0;
  inject(1, datakit::netSetupMsg(f));    // not from the host
  inject(0, datakit::netSetupMsg(bad));  // a slot kind outside 1..2
  inject(0, datakit::netSetupMsg(f));
  inject(0, datakit::netSignalMsg(8));
  inject(0, datakit::netSignalMsg(10));  // stays for the barrier
  std::strcpy(setup.gridName[0], "ME");
  setup.gridModel[0] = 8;
  netFinishSetup(&session, &setup);
  EXPECT_EQ(session.phase, NET_PHASE_WAITING);
  EXPECT_EQ(netDropCount(1, NET_DROP_SENDER), 1u);
  EXPECT_EQ(netDropCount(0, NET_DROP_RANGE), 1u);
  EXPECT_EQ(setup.carCount, 3);
  EXPECT_EQ(setup.track, 3);
  EXPECT_EQ(setup.difficulty, 2);
  EXPECT_EQ(session.playerCount, 2);
  EXPECT_EQ(setup.gridModel[2], 5);  // the host's car is slot 2 here
  EXPECT_STREQ(setup.gridName[2], "HOST");
  EXPECT_EQ(setup.gridKind[2], 2);
  EXPECT_EQ(setup.gridModel[0], 8);  // slot 0 keeps this machine's car
  EXPECT_EQ(setup.gridOrder[0], 0);
  EXPECT_EQ(setup.gridOrder[2], 2);
  EXPECT_EQ(net.inbox.size(), 1u);
}

TEST_F(NetRace, ClientLeftOutOfTheRaceSaysSoAndLeaves) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 2;
  datakit::NetSetupFields f;
  f.carCount = 3;  // slot 2 is a computer's
  inject(0, datakit::netSetupMsg(f));
  inject(0, datakit::netSignalMsg(8));
  netFinishSetup(&session, &setup);
  EXPECT_EQ(session.phase, NET_PHASE_SETUP);
  EXPECT_EQ(countOf(log(), "the host started the race without this machine (slot 2)"), 1);
  EXPECT_EQ(netProtocol.refused, 1);
  EXPECT_EQ(netMode, 0u) << "the session is left: the lobby goes back";
}

TEST_F(NetRace, HostFinishSendsTheLastSetupBeforeDone) {
  open(NET_ROLE_HOST);
  addPeer("a");
  addPeer("b");
  setup.carCount = 3;
  for (int i = 0; i < 3; ++i) setup.gridKind[i] = 2;
  netFinishSetup(&session, &setup);
  EXPECT_EQ(session.phase, NET_PHASE_WAITING);
  ASSERT_EQ(net.sent.size(), 4u);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(sent(6, p), 1);
    EXPECT_EQ(sent(8, p), 1);
  }
  EXPECT_EQ(net.sent[0].bytes[0], 6);
  EXPECT_EQ(net.sent[3].bytes[0], 8);
}

// ---- Barriers ----

TEST_F(NetRace, HostBarriersWaitForPresentHumansOnly) {
  open(NET_ROLE_HOST);
  addPeer("a");
  addPeer("b");
  addPeer("watcher");  // present, but its slot is no human's
  race(4, {1, 2});
  session.phase = NET_PHASE_WAITING;
  inject(0, datakit::netSignalMsg(9));
  netReadyBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_WAITING);
  inject(1, datakit::netSignalMsg(10));  // not a client's to send
  inject(1, datakit::netSignalMsg(9));
  inject(1, datakit::netSignalMsg(3));   // stays for the start barrier
  netReadyBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_STARTING);
  EXPECT_EQ(sent(10), 3);
  EXPECT_EQ(netDropCount(1, NET_DROP_SENDER), 1u);
  EXPECT_EQ(net.inbox.size(), 1u);
  EXPECT_EQ(netProtocol.readyFlags[0], 0);
  // Client b leaves before it asks to start: the barrier goes on without it, its quit is raised.
  inject(0, datakit::netSignalMsg(3));
  removePeer(1);
  net.inbox.erase(net.inbox.begin());
  for (int i = 0; i < 6 && session.phase == NET_PHASE_STARTING; ++i) netStartBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_RACING);
  EXPECT_EQ(sent(4), 2);  // a and the watcher: b is absent
  EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(noticePlayer, 2);
  // A reload: the load clears the flags, and the ready barrier waits for a's ready again.
  netClearReadyFlags();
  session.phase = NET_PHASE_WAITING;
  netReadyBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_WAITING);
  inject(0, datakit::netSignalMsg(9));
  netReadyBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_STARTING);
  netStartBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_STARTING);  // waits for a's next start request
  inject(0, datakit::netSignalMsg(3));
  netStartBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_RACING);
}

// A member that keeps its connection but never says it is ready is put out of the race after the
// transport's keep-alive time, with the quit notice, and the others start; so in the start barrier.
TEST_F(NetRace, AMemberSilentInABarrierIsPutOutAfterTheKeepAliveTime) {
  open(NET_ROLE_HOST);
  addPeer("a");
  addPeer("b");
  race(3, {1, 2});
  session.phase = NET_PHASE_WAITING;
  for (int i = 0; i < 6; ++i) netReadyBarrier(&session);  // reads the transport's time: 10 s
  ASSERT_EQ(netSessionInfo.timeout, 10000u);
  inject(0, datakit::netSignalMsg(9));
  appClock += 10000;
  netReadyBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_WAITING) << "not before the time is up";
  EXPECT_EQ(netNotice, 0);
  appClock += 1;
  netReadyBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_STARTING);
  EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(noticePlayer, 2);
  EXPECT_EQ(countOf(log(), "player 2 sent no ready in 10000 ms: put out of the race"), 1);
  // b's late word and its car states change nothing in this race.
  inject(1, datakit::netSignalMsg(9));
  inject(1, datakit::netSignalMsg(3));
  inject(0, datakit::netSignalMsg(3));
  netStartBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_RACING);
  const double x = bodies[2].posX;
  std::vector<uint8_t> st(NETMSG_CAR_STATE_BYTES);
  NetCarStateMessage cs{};
  cs.car = 2;
  cs.posX = 5;
  netWriteCarState(cs, st.data());
  inject(1, st);
  netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(bodies[2].posX, x);
  EXPECT_EQ(netDropTotal(), 0u);
  // The next race waits for b again, as long.
  netClearReadyFlags();
  session.phase = NET_PHASE_WAITING;
  inject(0, datakit::netSignalMsg(9));
  netReadyBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_WAITING);
  appClock += 10001;
  netReadyBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_STARTING);
}

TEST_F(NetRace, ClientBarrierResendsAndStopsAtTheHostsAnswer) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  addPeer("other");
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 1;
  race(2, {});
  session.phase = NET_PHASE_WAITING;
  inject(1, datakit::netSignalMsg(10));  // not the host
  for (int i = 0; i < 5; ++i) netReadyBarrier(&session);
  EXPECT_EQ(sent(9), 0);
  netReadyBarrier(&session);
  EXPECT_EQ(sent(9, 0), 1);
  EXPECT_EQ(session.phase, NET_PHASE_WAITING);
  inject(0, datakit::netSignalMsg(10));
  inject(0, datakit::netSignalMsg(4));
  netReadyBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_STARTING);
  EXPECT_EQ(net.inbox.size(), 1u);  // the start waits for the start barrier
  netStartBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_RACING);
}

TEST_F(NetRace, ClientEndsTheRaceWhenTheHostGoesBeforeTheStart) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 1;
  race(2, {});
  session.phase = NET_PHASE_WAITING;
  removePeer(0);
  for (int i = 0; i < 6; ++i) netReadyBarrier(&session);
  EXPECT_EQ(raceEndRequest, 1);
  EXPECT_EQ(raceRestart, 0);
  EXPECT_EQ(netNotice, NET_NOTICE_HOST_QUIT);
}

// ---- Car states ----

TEST_F(NetRace, HostSendsEveryCarToEveryClientAndClearsTheEvents) {
  open(NET_ROLE_HOST);
  for (int i = 0; i < 7; ++i) addPeer("c");
  race(8, {1, 2, 3, 4, 5, 6, 7});
  for (int i = 0; i < 8; ++i) cars[i].state = i == 3 ? -1 : 10;
  PostNetNotice(NET_NOTICE_PLAYER_QUIT, 3);
  PostNetNotice(NET_NOTICE_PLAYER_QUIT, 5);  // a second quit in the same frame waits
  netSendCarStates(&session, cars, bodies);
  EXPECT_EQ(sent(5), 56);
  for (int p = 0; p < 7; ++p) EXPECT_EQ(sent(5, p), 8);
  NetCarStateMessage m;
  ASSERT_TRUE(netParseCarState(net.sent[3].bytes.data(), 198, m));
  EXPECT_EQ(m.car, 3);
  EXPECT_EQ(m.state, -1);
  EXPECT_EQ(m.notice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(m.noticePlayer, 3);
  EXPECT_EQ(m.posX, 1003);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cars[i].state, 0);
  EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(noticePlayer, 5);
  net.sent.clear();
  netSendCarStates(&session, cars, bodies);
  ASSERT_TRUE(netParseCarState(net.sent[0].bytes.data(), 198, m));
  EXPECT_EQ(m.noticePlayer, 5);
  EXPECT_EQ(netNotice, 0);
  net.sent.clear();
  netSendCarStates(&session, cars, bodies);
  ASSERT_TRUE(netParseCarState(net.sent[0].bytes.data(), 198, m));
  EXPECT_EQ(m.notice, 0);
}

TEST_F(NetRace, HostAppliesAClientsStateOnlyToItsOwnCar) {
  open(NET_ROLE_HOST);
  addPeer("a");
  addPeer("b");
  addPeer("c");
  race(4, {1, 2});  // slot 3 is a computer's
  NetCarStateFields f = carState(1);
  inject(0, datakit::netCarStateMsg(f));
  f.car = 2;
  inject(0, datakit::netCarStateMsg(f));  // a drives b's car
  f.car = 0;
  inject(1, datakit::netCarStateMsg(f));  // b drives the host's car
  f.car = 3;
  inject(2, datakit::netCarStateMsg(f));  // c has no human slot
  f = carState(2);
  f.values[datakit::kNetPosX] = std::nan("");
  inject(1, datakit::netCarStateMsg(f));
  f = carState(2);
  f.notice = NET_NOTICE_HOST_QUIT;  // a client cannot end the game for all
  inject(1, datakit::netCarStateMsg(f));
  f.notice = NET_NOTICE_PLAYER_QUIT;
  f.noticePlayer = 1;  // nor quit for another
  inject(1, datakit::netCarStateMsg(f));
  inject(1, datakit::netRawMsg(5, 197));
  inject(1, datakit::netRawMsg(77, 12));
  netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(bodies[1].posX, 1200.25);
  EXPECT_EQ(cars[1].netFresh, 1);
  EXPECT_EQ(bodies[0].posX, 1000);
  EXPECT_EQ(bodies[2].posX, 1002);
  EXPECT_EQ(bodies[3].posX, 1003);
  EXPECT_EQ(cars[2].netFresh, 0);
  EXPECT_EQ(netDropCount(0, NET_DROP_CAR), 1u);
  EXPECT_EQ(netDropCount(1, NET_DROP_CAR), 1u);
  EXPECT_EQ(netDropCount(2, NET_DROP_CAR), 1u);
  EXPECT_EQ(netDropCount(1, NET_DROP_RANGE), 1u);
  EXPECT_EQ(netDropCount(1, NET_DROP_NOTICE), 2u);
  EXPECT_EQ(netDropCount(1, NET_DROP_SIZE), 1u);
  EXPECT_EQ(netDropCount(1, NET_DROP_TYPE), 1u);
  EXPECT_EQ(netNotice, 0);
  // A client's own quit names its slot.
  f = carState(2);
  f.notice = NET_NOTICE_PLAYER_QUIT;
  f.noticePlayer = 2;
  inject(1, datakit::netCarStateMsg(f));
  netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(noticePlayer, 2);
  EXPECT_EQ(bodies[2].posX, 1200.25);
}

// The host's frames with a client's car: its green, racing states a frame apart, and claims of
// its finish.
class NetFinishRace : public NetRace {
 protected:
  void SetUp() override {
    NetRace::SetUp();
    open(NET_ROLE_HOST);
    addPeer("a");
    race(2, {1});
    raceMode = 1;
  }
  void TearDown() override {
    netProtocolHooks = NetProtocolHooks{};
    NetRace::TearDown();
  }
  // A state of the client's car: its race time, out and place, its state code and x.
  static std::vector<uint8_t> state(double time, int8_t out = 0, int8_t place = 0, int16_t code = 0,
                                    double x = 1200.25) {
    datakit::NetCarStateFields f = carState(1);
    f.state = code;
    f.values[datakit::kNetRaceTime] = time;
    f.values[datakit::kNetPosX] = x;
    f.bytes[2] = place;
    f.bytes[3] = out;
    return datakit::netCarStateMsg(f);
  }
  // One host frame at race clock `clock` taking `states`; then the race step has seen them.
  void receive(double clock, const std::vector<std::vector<uint8_t>>& states) {
    netRaceClock = clock;
    for (const std::vector<uint8_t>& b : states) inject(0, b);
    netReceiveCarStates(&session, cars, bodies);
    for (int32_t i = 0; i < carCount; ++i) cars[i].netFresh = 0;
  }
  // One host frame at race clock `clock` in which the client's state says `out`, `place`, `time`.
  void frame(double clock, double time, int8_t out = 0, int8_t place = 0) { receive(clock, {state(time, out, place)}); }
  // The client's green a frame before t0 (its state still shows the countdown's time), then it
  // drives from race time t0 for n frames, its clock as the host's.
  double drive(double t0, int n) {
    receive(t0 - 1.0 / 36, {state(5.58, 0, 0, 10)});
    double t = t0;
    for (int k = 0; k < n; ++k, t += 1.0 / 36) {
      cars[1].raceTime = t;  // the host runs a racing car's clock
      frame(t, t);
    }
    return t - 1.0 / 36;
  }
  // What the host last sent the client of its car: out, place, time.
  std::tuple<int, int, double> sentFinish() {
    net.sent.clear();
    netSendCarStates(&session, cars, bodies);
    for (const FakeMessage* m : sentOf(NETMSG_CAR_STATE)) {
      NetCarStateMessage s;
      if (netParseCarState(m->bytes.data(), m->bytes.size(), s) && s.car == 1)
        return {s.out, s.finishPlace, s.raceTime};
    }
    return {-1, -1, -1.0};
  }
};

// The client says its car finished as it crosses the line; the host places it when its own lap
// count has the car over the line, at the client's time, in the place its time gives it. Until
// then the car races on, on the host and in what the host sends.
TEST_F(NetFinishRace, HostPlacesAClaimWhenItsOwnCountHasTheCarOverTheLine) {
  const double last = drive(1.0, 36 * 19);
  cars[1].laps = 2;
  frame(last + 1.0 / 36, last, 1, 2);
  EXPECT_EQ(cars[1].out, 0) << "not before the host counts the line";
  EXPECT_EQ(std::get<0>(sentFinish()), 0);
  EXPECT_EQ(bodies[1].posX, 1200.25) << "the car drives on";
  cars[1].laps = 3;  // the host's race step counted the line
  frame(last + 2.0 / 36, last, 1, 2);
  EXPECT_EQ(cars[1].out, 1);
  EXPECT_EQ(cars[1].finishPlace, 1) << "its time's place, not the one it said";
  EXPECT_EQ(cars[1].raceTime, last);
  EXPECT_EQ(sentFinish(), std::make_tuple(1, 1, last));
  EXPECT_EQ(netDropCount(0, NET_DROP_FINISH), 0u);
  // Placed once: a later claim changes nothing and is dropped, once however often it comes.
  frame(last + 3.0 / 36, 1.0, 1, 1);
  frame(last + 4.0 / 36, 64.0, 1, 1);
  frame(last + 5.0 / 36, 64.0, 1, 1);
  frame(last + 6.0 / 36, last, 1, 1);
  EXPECT_EQ(cars[1].raceTime, last);
  EXPECT_EQ(netDropCount(0, NET_DROP_FINISH), 2u);
  EXPECT_NE(log().find("Network: dropped an impossible finish from player 1 "), std::string::npos) << log();
}

// A claim made while the car still drives to the line, repeated state after state with its time
// standing still, is no finish: the car's real finish, which comes after the host counted the
// line, is placed at its own time.
TEST_F(NetFinishRace, AClaimMadeBeforeTheLineIsNoFinishTheRealOneIs) {
  const double last = drive(1.0, 36 * 19);
  cars[1].laps = 2;
  double clock = last;
  for (int k = 1; k <= 18; ++k) frame(clock += 1.0 / 36, last + 1.0 / 36, 1, 1);
  EXPECT_EQ(cars[1].out, 0);
  cars[1].laps = 3;
  frame(clock + 1.0 / 36, last + 1.0 / 36, 1, 1);
  EXPECT_EQ(cars[1].out, 0) << "the claim that stood still is not placed";
  EXPECT_EQ(netDropCount(0, NET_DROP_FINISH), 1u);
  frame(clock + 2.0 / 36, clock + 1.0 / 36, 1, 1);
  EXPECT_EQ(cars[1].out, 1);
  EXPECT_NEAR(cars[1].raceTime, clock + 1.0 / 36, 1e-9) << "the real finish, at the client's time";
  EXPECT_EQ(sentFinish(), std::make_tuple(1, 1, clock + 1.0 / 36));
  EXPECT_EQ(netDropCount(0, NET_DROP_FINISH), 1u);
}

// The same claim on after the line: a few states are latency, then the host places the car where
// its count has it cross, at what it makes of the client's clock then (a frame a state on from its
// last racing time, as the host's real clock bears out).
TEST_F(NetFinishRace, AClaimMadeBeforeTheLineAndOnAfterItIsPlacedAtTheLine) {
  const double last = drive(1.0, 36 * 19);
  cars[1].laps = 2;
  double clock = last;
  for (int k = 1; k <= 18; ++k) frame(clock += 1.0 / 36, last + 1.0 / 36, 1, 1);
  cars[1].laps = 3;
  const double line = clock;
  for (int k = 1; k <= 4; ++k) frame(clock += 1.0 / 36, last + 1.0 / 36, 1, 1);
  EXPECT_EQ(cars[1].out, 0);
  frame(clock += 1.0 / 36, last + 1.0 / 36, 1, 1);
  EXPECT_EQ(cars[1].out, 1);
  EXPECT_NEAR(cars[1].raceTime, line, 0.02) << "the line as the host counted it, at the client's clock then";
  EXPECT_EQ(netDropCount(0, NET_DROP_FINISH), 2u) << "the claim at the line, and again as it was placed";
}

// What the race does when the host's receive takes a state of a remote car that another follows:
// the records hold the state's position.
std::vector<double> g_lapsSeenAt;
double g_lineX = 0;
void countLapsAt(int32_t car) {
  g_lapsSeenAt.push_back(BodyRecords[car].posX);
  if (BodyRecords[car].posX == g_lineX) CarRecords[car].laps = 3;
}

// A backlog of the client's states in one receive (after a stall of either machine): the car's lap
// count sees each state's position in turn before the next takes its place, and the race step sees
// the last. The line counted among them places the claim that came with it, at the client's own
// time, and the car is placed there on the host and in what it sends.
TEST_F(NetFinishRace, ABacklogIsCountedStateByStateAndItsFinishIsPlacedAtItsOwnTime) {
  const double last = drive(1.0, 36 * 25);
  netProtocolHooks.CountRemoteLaps = countLapsAt;
  g_lapsSeenAt.clear();
  g_lineX = 1500;
  cars[1].laps = 2;
  std::vector<std::vector<uint8_t>> backlog;
  std::vector<double> xs;
  double t = last;
  for (int k = 1; k <= 180; ++k) {
    xs.push_back(1300 + k * 0.5);
    backlog.push_back(state(t += 1.0 / 36, 0, 0, 0, xs.back()));
  }
  // Its lap completed in the frame of the last racing state: the claim carries that frame's time
  // and the position past the line, and so do the states after it.
  xs.push_back(g_lineX);
  backlog.push_back(state(t, 1, 2, 0, g_lineX));
  for (int k = 1; k <= 60; ++k) backlog.push_back(state(t, 1, 2, 0, g_lineX + k));
  receive(last + 8.0, backlog);
  EXPECT_EQ(g_lapsSeenAt, xs) << "every position up to the line's, in order; the car out after it";
  EXPECT_EQ(cars[1].out, 1);
  EXPECT_EQ(cars[1].finishPlace, 1);
  EXPECT_EQ(cars[1].raceTime, t);
  EXPECT_EQ(bodies[1].posX, g_lineX + 60) << "the race step sees the last";
  EXPECT_EQ(sentFinish(), std::make_tuple(1, 1, t));
  EXPECT_EQ(netDropCount(0, NET_DROP_FINISH), 0u);
  EXPECT_EQ(netDropTotal(), 0u);
}

// A racing state whose race time no race has by then (below 0, or past the host's race clock by
// more than the latency) is dropped whole, its position too, with the drop log's line. A claim
// below what the client's clock can show by then is not placed: the car goes where the host
// counted it, at what it makes of the client's clock.
TEST_F(NetFinishRace, ARaceTimeNoRaceHasIsRefusedAndAClaimFromNothingIsNotPlaced) {
  double clock = drive(1.0, 36 * 2);
  for (const double bad : {-5.0, 1e9}) receive(clock += 1.0 / 36, {state(bad, 0, 0, 0, 2000)});
  EXPECT_EQ(bodies[1].posX, 1200.25);
  EXPECT_EQ(netDropCount(0, NET_DROP_CLOCK), 2u);
  EXPECT_NE(log().find("Network: dropped a race time no race has by then from player 1 "), std::string::npos)
      << log();
  // 50 s of racing, every other state at -5 s, then the line and a claim of 0.0156 s.
  double t = clock;
  for (int k = 0; k < 36 * 48; ++k, clock += 1.0 / 36) {
    cars[1].raceTime = clock;
    receive(clock, {state(k % 2 ? -5.0 : (t = clock), 0, 0, 0, 1300 + k)});
  }
  EXPECT_EQ(netDropCount(0, NET_DROP_CLOCK), 2u + 36 * 24);
  cars[1].laps = 3;
  frame(clock, 0.0156, 1, 1);
  EXPECT_EQ(cars[1].out, 1);
  EXPECT_GE(cars[1].raceTime, t) << "not at its claim: where the host counted it";
  EXPECT_LE(cars[1].raceTime, clock);
  EXPECT_EQ(netDropCount(0, NET_DROP_FINISH), 1u);
}

// Finish places follow the times: a client's finish placed after the host's own car finished, at
// an earlier time (its clock behind the host's), goes before it.
TEST_F(NetFinishRace, AFinishPlacedLateAtAnEarlierTimeGoesFirst) {
  const double last = drive(1.0, 36 * 19);
  cars[0].out = 1;
  cars[0].finishPlace = 1;
  cars[0].raceTime = last + 0.5;
  cars[1].laps = 3;
  receive(last + 5.0, {state(last + 1.0 / 36), state(last + 1.0 / 36, 1, 2)});
  EXPECT_EQ(cars[1].finishPlace, 1);
  EXPECT_EQ(cars[0].finishPlace, 2);
  EXPECT_EQ(cars[1].raceTime, last + 1.0 / 36);
}

// A quit (out without a place) stops the car at the host's time; nothing places it afterwards.
TEST_F(NetFinishRace, AQuitTakesTheHostsTimeAndNoFinishFollows) {
  const double last = drive(1.0, 36 * 4);
  frame(30.5, 0.0, 1, 0);
  EXPECT_EQ(cars[1].out, 1);
  EXPECT_EQ(cars[1].finishPlace, 0);
  EXPECT_EQ(cars[1].raceTime, 30.5);
  cars[1].laps = 3;
  frame(30.6, last, 1, 1);
  EXPECT_EQ(cars[1].finishPlace, 0);
  EXPECT_EQ(cars[1].raceTime, 30.5);
  EXPECT_EQ(netDropCount(0, NET_DROP_FINISH), 1u);
}

// In the pursuit the host's eliminations put cars out: a client's word on its car is not taken.
TEST_F(NetFinishRace, InThePursuitTheHostsEliminationsStand) {
  raceMode = 3;
  const double last = drive(1.0, 36 * 4);
  cars[1].laps = 5;
  frame(last + 0.1, last, 1, 1);
  EXPECT_EQ(cars[1].out, 0);
  cars[1].out = 1;  // the host's elimination
  cars[1].finishPlace = 2;
  cars[1].raceTime = last + 0.2;
  frame(last + 0.3, last, 1, 1);
  EXPECT_EQ(cars[1].finishPlace, 2);
  EXPECT_EQ(cars[1].raceTime, last + 0.2);
  EXPECT_EQ(netDropCount(0, NET_DROP_FINISH), 0u);
}

// Before the host's green (its race clock below 0) a client's states show no clock and none is
// refused: the countdown runs on each machine's own. Its green counts.
TEST_F(NetFinishRace, NothingIsJudgedBeforeTheGreen) {
  for (int k = 0; k < 36; ++k) frame(-1.0, 5.0 - k / 36.0);
  receive(-1.0, {state(5.58, 0, 0, 10)});
  frame(-1.0, 5.0, 1, 1);
  EXPECT_EQ(netProtocol.finish[1].green, 1);
  EXPECT_EQ(netProtocol.finish[1].clockSeen, 0);
  EXPECT_EQ(netProtocol.finish[1].claims, 0);
  EXPECT_EQ(cars[1].out, 0);
  EXPECT_EQ(netDropTotal(), 0u);
}

// Once its car finished, a client shows the host's word on it where the host decided otherwise
// (placed elsewhere, a quit, not placed yet: no row), and takes nothing else of its own car from
// the host. Its states say the finish it made until the host has placed it or put it out, then the
// host's word, so that the host hears no other claim. A car racing here, or that quit here, stays
// as it is.
TEST_F(NetRace, ClientShowsTheHostsWordOnItsOwnFinish) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 1;
  race(2, {});
  struct End {
    int8_t out, place;
    double time;
  };
  struct Case {
    const char* name;
    End own, host;
    End shown;  // this machine's records after the host's state
    End said;   // what its next state says of its car
  } cases[] = {
      {"finished here, placed by the host", {1, 2, 8.0}, {1, 1, 8.0}, {1, 1, 8.0}, {1, 1, 8.0}},
      {"finished here, placed elsewhere", {1, 2, 8.0}, {1, 2, 8.5}, {1, 2, 8.5}, {1, 2, 8.5}},
      {"finished here, not yet placed there", {1, 2, 8.0}, {0, 0, 8.03}, {1, 0, 8.0}, {1, 2, 8.0}},
      {"finished here, a quit there", {1, 2, 8.0}, {1, 0, 7.5}, {1, 0, 7.5}, {1, 0, 7.5}},
      {"racing here, out there", {0, 0, 8.0}, {1, 1, 8.03}, {0, 0, 8.0}, {0, 0, 8.0}},
      {"quit here", {1, 0, 8.0}, {1, 1, 8.03}, {1, 0, 8.0}, {1, 0, 8.0}},
  };
  for (const Case& c : cases) {
    netClearReadyFlags();
    cars[0] = CarRecord{};
    cars[0].out = c.own.out;
    cars[0].finishPlace = c.own.place;
    cars[0].raceTime = c.own.time;
    NetCarStateFields f = carState(1);
    f.values[datakit::kNetRaceTime] = c.host.time;
    f.values[datakit::kNetPosX] = 2001;
    f.bytes[2] = c.host.place;
    f.bytes[3] = c.host.out;
    // The finish goes out once as it was made, then the host's word comes.
    net.sent.clear();
    netSendCarStates(&session, cars, bodies);
    inject(0, datakit::netCarStateMsg(f));
    netReceiveCarStates(&session, cars, bodies);
    EXPECT_EQ(cars[0].out, c.shown.out) << c.name;
    EXPECT_EQ(cars[0].finishPlace, c.shown.place) << c.name;
    EXPECT_EQ(cars[0].raceTime, c.shown.time) << c.name;
    EXPECT_EQ(bodies[0].posX, 1000) << c.name << ": the car itself stays this machine's";
    net.sent.clear();
    netSendCarStates(&session, cars, bodies);
    NetCarStateMessage m{};
    ASSERT_EQ(net.sent.size(), 1u) << c.name;
    ASSERT_TRUE(netParseCarState(net.sent[0].bytes.data(), net.sent[0].bytes.size(), m)) << c.name;
    EXPECT_EQ(m.out, c.said.out) << c.name;
    EXPECT_EQ(m.finishPlace, c.said.place) << c.name;
    EXPECT_EQ(m.raceTime, c.said.time) << c.name;
  }
}

TEST_F(NetRace, ClientMapsTheHostsNumbering) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  addPeer("other");
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 3;
  race(5, {});
  NetCarStateFields f = carState(0);  // the host's car is car 3 here
  f.values[datakit::kNetPosX] = 2000;
  inject(0, datakit::netCarStateMsg(f));
  f = carState(3);  // this machine's own car: never overwritten
  f.values[datakit::kNetPosX] = 2001;
  inject(0, datakit::netCarStateMsg(f));
  f = carState(2);
  f.values[datakit::kNetPosX] = 2002;
  inject(1, datakit::netCarStateMsg(f));  // not the host: skipped, the rest is read
  f = carState(5);  // no such car
  inject(0, datakit::netCarStateMsg(f));
  f = carState(2);
  f.values[datakit::kNetPosX] = 2003;
  f.notice = NET_NOTICE_PLAYER_QUIT;
  f.noticePlayer = 0;  // the host's player: car 3 here
  inject(0, datakit::netCarStateMsg(f));
  netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(bodies[3].posX, 2000);
  EXPECT_EQ(bodies[0].posX, 1000);
  EXPECT_EQ(bodies[2].posX, 2003);
  EXPECT_EQ(netDropCount(1, NET_DROP_SENDER), 1u);
  EXPECT_EQ(netDropCount(0, NET_DROP_CAR), 1u);
  EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(noticePlayer, 3);
  // The client sends its own car with its own number, and none of the host's notices.
  netSendCarStates(&session, cars, bodies);
  ASSERT_EQ(sent(5, 0), 1);
  NetCarStateMessage m;
  ASSERT_TRUE(netParseCarState(net.sent[0].bytes.data(), 198, m));
  EXPECT_EQ(m.car, 3);
  EXPECT_EQ(m.notice, 0);
  EXPECT_EQ(netNotice, 0);
  // Its own quit goes out naming its slot.
  PostNetNotice(NET_NOTICE_PLAYER_QUIT, 0);
  netSendCarStates(&session, cars, bodies);
  ASSERT_TRUE(netParseCarState(net.sent[1].bytes.data(), 198, m));
  EXPECT_EQ(m.notice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(m.noticePlayer, 3);
}

TEST_F(NetRace, DeparturesDuringTheRace) {
  open(NET_ROLE_HOST);
  addPeer("a");
  addPeer("b");
  race(3, {1, 2});
  removePeer(1);
  for (int i = 0; i < 35; ++i) netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(netNotice, 0);
  netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(noticePlayer, 2);
  netSendCarStates(&session, cars, bodies);
  EXPECT_EQ(netNotice, 0);
  for (int i = 0; i < 72; ++i) netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(netNotice, 0);  // raised once
  EXPECT_EQ(countOf(log(), "player 2 has left"), 1);
}

TEST_F(NetRace, AReloadReportsAPlayerWhoLeftAgain) {
  open(NET_ROLE_HOST);
  addPeer("a");
  addPeer("b");
  race(3, {1, 2});
  removePeer(0);
  for (int i = 0; i < 36; ++i) netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(noticePlayer, 1);
  ClearNetNotices();
  // The host restarts: the new race waits for b alone and puts a's car out again.
  session.phase = NET_PHASE_WAITING;
  inject(1, datakit::netSignalMsg(9));
  netReadyBarrier(&session);
  EXPECT_EQ(session.phase, NET_PHASE_STARTING);
  for (int i = 0; i < 6 && netNotice == 0; ++i) netStartBarrier(&session);
  EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(noticePlayer, 1);
}

TEST_F(NetRace, TwoQuitsInOneFrameBothReachTheClients) {
  open(NET_ROLE_HOST);
  addPeer("a");
  addPeer("b");
  race(3, {1, 2});
  for (int16_t car : {1, 2}) {
    NetCarStateFields f = carState(car);
    f.notice = NET_NOTICE_PLAYER_QUIT;
    f.noticePlayer = car;
    inject(uint32_t(car - 1), datakit::netCarStateMsg(f));
    inject(uint32_t(car - 1), datakit::netCarStateMsg(f));  // repeated: raised once
  }
  netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(netNotice, NET_NOTICE_PLAYER_QUIT);
  EXPECT_EQ(noticePlayer, 1);
  EXPECT_EQ(NetNoticesQueued(), 1);
  std::vector<int> named;
  for (int frame = 0; frame < 3; ++frame) {
    net.sent.clear();
    netSendCarStates(&session, cars, bodies);
    NetCarStateMessage m;
    ASSERT_TRUE(netParseCarState(net.sent[0].bytes.data(), 198, m));
    if (m.notice) named.push_back(m.noticePlayer);
  }
  EXPECT_EQ(named, (std::vector<int>{1, 2}));
}

TEST(NetNotices, QueueKeepsOrderAndDropsRepeats) {
  ClearNetNotices();
  PostNetNotice(NET_NOTICE_ELIMINATION, 4);
  PostNetNotice(NET_NOTICE_ELIMINATION, 4);
  PostNetNotice(NET_NOTICE_PLAYER_QUIT, 1);
  PostNetNotice(NET_NOTICE_HOST_QUIT, 0);
  PostNetNotice(NET_NOTICE_PLAYER_QUIT, 1);
  EXPECT_EQ(NetNoticesQueued(), 2);
  const int want[][2] = {{3, 4}, {102, 1}, {100, 0}};
  for (const auto& w : want) {
    EXPECT_EQ(netNotice, w[0]);
    EXPECT_EQ(noticePlayer, w[1]);
    NetNoticeSent();
  }
  EXPECT_EQ(netNotice, 0);
  for (int i = 0; i < 40; ++i) PostNetNotice(NET_NOTICE_PLAYER_QUIT, i);  // a full queue keeps the oldest
  EXPECT_EQ(noticePlayer, 0);
  EXPECT_EQ(NetNoticesQueued(), 16);
  ClearNetNotices();
  EXPECT_EQ(netNotice, 0);
  EXPECT_EQ(NetNoticesQueued(), 0);
}

TEST_F(NetRace, ClientRaisesTheHostsQuitWhenTheSessionIsLost) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 1;
  race(2, {});
  injectSystem(DPSYS_SESSIONLOST);
  netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(netNotice, NET_NOTICE_HOST_QUIT);
  EXPECT_EQ(raceEndRequest, 0);  // racing: the notice ends it after it is shown
}

// In the lobby (the set-up exchange) and in the set-up before the race alike, a host that left the
// table or a session the transport lost (said in a message, or by the refresh of the table failing)
// raises the host's quit, once, and logs it once.
enum class HostGone { kLeftTheTable, kSessionLostMessage, kCannotListPlayers, kCannotReadCaps };

class NetHostGoneBeforeTheRace : public NetRace, public ::testing::WithParamInterface<std::tuple<HostGone, int32_t>> {};

TEST_P(NetHostGoneBeforeTheRace, AClientRaisesTheHostsQuitOnce) {
  const auto [gone, phase] = GetParam();
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 1;
  session.phase = phase;
  switch (gone) {
    case HostGone::kLeftTheTable: removePeer(0); break;
    case HostGone::kSessionLostMessage: injectSystem(DPSYS_SESSIONLOST); break;
    case HostGone::kCannotListPlayers: net.enumPlayersResult = DPERR_NOCONNECTION; break;
    case HostGone::kCannotReadCaps: net.capsResult = DPERR_NOCONNECTION; break;
  }
  for (int frame = 0; frame < 20; ++frame) {
    if (phase == 0) netExchangeSetup(&session, &setup);
    else netFinishSetup(&session, &setup);
  }
  EXPECT_TRUE(netProtocol.hostLostRaised);
  EXPECT_EQ(netNotice, NET_NOTICE_HOST_QUIT);
  EXPECT_EQ(NetNoticesQueued(), 0);
  EXPECT_EQ(countOf(log(), "Network: the host has left the game"), 1) << log();
}

std::string hostGoneName(const ::testing::TestParamInfo<std::tuple<HostGone, int32_t>>& info) {
  static const char* const kHow[] = {"LeftTheTable", "SessionLostMessage", "CannotListPlayers", "CannotReadCaps"};
  return std::string(kHow[int(std::get<0>(info.param))]) + (std::get<1>(info.param) == 0 ? "InTheLobby" : "InTheSetUp");
}

INSTANTIATE_TEST_SUITE_P(LeftTheTableOrLost, NetHostGoneBeforeTheRace,
                         ::testing::Combine(::testing::Values(HostGone::kLeftTheTable, HostGone::kSessionLostMessage,
                                                              HostGone::kCannotListPlayers, HostGone::kCannotReadCaps),
                                            ::testing::Values(0, 1)),
                         hostGoneName);

// A client that has not been numbered yet hears of the lost session from the refresh as well.
TEST_F(NetRace, AClientNotYetNumberedLosesItsHostWithTheSession) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  net.enumPlayersResult = DPERR_NOCONNECTION;
  for (int frame = 0; frame < 6; ++frame) netExchangeSetup(&session, &setup);
  EXPECT_TRUE(netProtocol.hostLostRaised);
  EXPECT_EQ(netNotice, NET_NOTICE_HOST_QUIT);
}

// A race run as a client with no session open (a tool's, a test's) has none to lose.
TEST_F(NetRace, WithoutASessionOpenNoneIsLost) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  race(2, {});
  netMode = NET_MODE_NONE;
  net.enumPlayersResult = DPERR_NOCONNECTION;
  for (int i = 0; i < 36; ++i) netReceiveCarStates(&session, cars, bodies);
  EXPECT_FALSE(netProtocol.hostLostRaised);
  EXPECT_EQ(netNotice, 0);
}

// A client in the race: the refresh that fails ends it as the host's quit does.
TEST_F(NetRace, AClientInTheRaceLosesItsHostWhenTheRefreshFails) {
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  race(2, {});
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 1;
  net.enumPlayersResult = DPERR_NOCONNECTION;
  for (int i = 0; i < 36; ++i) netReceiveCarStates(&session, cars, bodies);
  EXPECT_TRUE(netProtocol.hostLostRaised);
  EXPECT_EQ(countOf(log(), "Network: the host has left the game"), 1) << log();
}

// A host whose transport has lost the session counts nobody: in the lobby the players are gone,
// in the race every human slot is reported left; the loss is logged once.
TEST_F(NetRace, AHostThatLostTheSessionCountsNobody) {
  open(NET_ROLE_HOST);
  addPeer("a");
  addPeer("b");
  setup.carCount = 3;
  for (int i = 0; i < 8; ++i) setup.gridKind[i] = 1;
  for (int i = 0; i < 6; ++i) netExchangeSetup(&session, &setup);
  EXPECT_EQ(session.playerCount, 2);
  net.enumPlayersResult = DPERR_NOCONNECTION;
  int changed = 0;
  for (int i = 0; i < 12; ++i) changed += netExchangeSetup(&session, &setup);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(session.playerCount, 0);
  EXPECT_EQ(netPresentPlayers(), 0u);
  net.enumPlayersResult = DP_OK;
  for (int i = 0; i < 6; ++i) netExchangeSetup(&session, &setup);
  EXPECT_EQ(session.playerCount, 2) << "a refresh that works again finds them";
  race(3, {1, 2});
  net.capsResult = DPERR_NOCONNECTION;
  for (int i = 0; i < 72; ++i) netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(countOf(log(), "Network: player 1 has left the game"), 1) << log();
  EXPECT_EQ(countOf(log(), "Network: player 2 has left the game"), 1) << log();
  EXPECT_EQ(countOf(log(), "Network: the session is lost (3000)"), 1) << log();
  EXPECT_EQ(countOf(log(), "Network: the session is lost (3010)"), 0) << "said once a game";
}

// A lost session says why: the host left, or the host dropped this machine for a reason the
// transport gives, named in the log, with the dropped-machine notice in place of the host's quit.
struct LostReason {
  uint32_t reason;
  const char* logged;
  const char* notice;
};
class NetSessionLostReason : public NetRace, public ::testing::WithParamInterface<LostReason> {};

TEST_P(NetSessionLostReason, TheClientSaysWhyTheSessionWasLost) {
  const LostReason c = GetParam();
  netSessionLostReason = 0;
  open(NET_ROLE_CLIENT);
  addPeer("host", true);
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 1;
  race(2, {});
  std::vector<uint8_t> b(8, 0);
  const uint32_t type = DPSYS_SESSIONLOST;
  std::memcpy(b.data(), &type, 4);
  std::memcpy(b.data() + 4, &c.reason, 4);
  net.inbox.push_back(FakeMessage{DPID_SYSMSG, 0, b});
  netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(netNotice, NET_NOTICE_HOST_QUIT);
  EXPECT_EQ(netSessionLostReason, c.reason);
  EXPECT_EQ(countOf(log(), c.logged), 1) << log();
  EXPECT_EQ(countOf(log(), "Network: the host"), 1) << log();
  EXPECT_STREQ(NetHostQuitText(0), c.notice);
  netSessionLostReason = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, NetSessionLostReason,
    ::testing::Values(
        LostReason{0, "Network: the host has left the game", "HOST HAS QUIT THE GAME"},
        LostReason{DPSESSIONLOST_DROPPED, "Network: the host dropped this machine: it had gone silent for too long",
                   "THE HOST DROPPED THIS MACHINE"},
        LostReason{DPSESSIONLOST_FLOODED, "Network: the host dropped this machine: it sent far more than a game does",
                   "THE HOST DROPPED THIS MACHINE"},
        LostReason{DPSESSIONLOST_SLOWREADER,
                   "Network: the host dropped this machine: it did not read what the host sent",
                   "THE HOST DROPPED THIS MACHINE"}));

TEST_F(NetRace, AFloodIsTakenInBoundedStepsAndLoggedAtARate) {
  open(NET_ROLE_HOST);
  addPeer("evil\x1b[2J");
  race(2, {1});
  for (int i = 0; i < 3000; ++i) inject(0, datakit::netRawMsg(5, size_t(i % 190)));
  netReceiveCarStates(&session, cars, bodies);
  EXPECT_EQ(net.inbox.size(), 3000u - 1024u);
  appClock += 400;
  netReceiveCarStates(&session, cars, bodies);
  appClock += 700;
  netReceiveCarStates(&session, cars, bodies);
  EXPECT_TRUE(net.inbox.empty());
  const std::string text = log();
  EXPECT_EQ(countOf(text, "a message of a wrong size"), 2) << text;
  EXPECT_EQ(countOf(text, "since the last line"), 1);
  EXPECT_EQ(countOf(text, "\x1b"), 0);
  EXPECT_EQ(countOf(text, "evil?[2J"), 2);
}

}  // namespace
