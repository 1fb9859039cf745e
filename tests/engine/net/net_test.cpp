/*
 * Drives the engine's send, receive, refresh, create and close calls against the fake provider and
 * checks the result numbers the game sees. Most tests open a session, add players to the fake and
 * call netRefreshPlayers, since an index can be used only once the refresh has put the player in
 * the table. Results are then read from the return value, engineLastError, the player table and
 * the fake's record of what was sent or is still queued.
 */
#include "fake_fixture.h"

namespace {

using NetTransport = NetFake;

TEST_F(NetTransport, SendMapsResults) {
  open();
  addPlayer(100);
  ASSERT_EQ(netRefreshPlayers(), 1);
  struct Case {
    DpResult dp;
    int net;
  };
  // DPERR_GENERIC and DPERR_CONNECTIONLOST have no number of their own and both give 3060.
  for (const Case& c : {Case{DP_OK, 1}, Case{DPERR_BUSY, 3040}, Case{DPERR_SENDTOOBIG, 3050},
                        Case{DPERR_INVALIDOBJECT, 3051}, Case{DPERR_INVALIDPARAMS, 3052},
                        Case{DPERR_INVALIDPLAYER, 3053}, Case{DPERR_GENERIC, 3060},
                        Case{DPERR_CONNECTIONLOST, 3060}}) {
    net.sendResult = c.dp;
    EXPECT_EQ(netSend(0, "abcd", 4), c.net) << c.dp;
  }
  net.sendResult = DP_OK;
  // Eight sends were tried but the fake records only the one that returned DP_OK; index 0 became
  // id 100 on the way.
  ASSERT_EQ(net.sent.size(), 1u);
  EXPECT_EQ(net.sent[0].from, 0x7000u);
  EXPECT_EQ(net.sent[0].to, 100u);
}

TEST_F(NetTransport, SendChecksTheIndex) {
  open();
  addPlayer(100);
  addPlayer(101);
  ASSERT_EQ(netRefreshPlayers(), 1);
  removePlayer(101);
  netRefreshPlayers();
  // Index 1 belonged to the player who left, so it is within the table but not present; 2, 5 and
  // 22 were never filled, and 23 is the first index past a table of 23.
  for (uint32_t bad : {1u, 2u, 5u, 22u, 23u, 0xFFFFFFu, 0x1000001u})
    EXPECT_EQ(netSend(bad, "x", 1), 3030) << bad;
  EXPECT_TRUE(net.sent.empty());
  EXPECT_EQ(netSend(NET_ALL_PLAYERS, "x", 1), 1);
  ASSERT_EQ(net.sent.size(), 1u);
  EXPECT_EQ(net.sent[0].to, DPID_ALLPLAYERS);
  netObject->Release();
  // The pointer is cleared along with the release, or TearDown would release the same object
  // again.
  netObject = nullptr;
  EXPECT_EQ(netSend(NET_ALL_PLAYERS, "x", 1), 3051) << "no session object";
}

TEST_F(NetTransport, ReceiveMapsPlayerFailures) {
  open();
  struct Case {
    DpResult dp;
    int net;
  };
  for (const Case& c : {Case{DPERR_BUFFERTOOSMALL, 3080}, Case{DPERR_INVALIDPARAMS, 3090},
                        Case{DPERR_INVALIDPLAYER, 3100}, Case{DPERR_NOMESSAGES, 3110},
                        Case{DPERR_GENERIC, 3120}}) {
    net.receiveResult = c.dp;
    uint32_t who = 77, size = 16;
    char buf[16];
    engineLastError = 0;
    EXPECT_EQ(netReceive(&who, buf, &size, 1), c.net) << c.dp;
    EXPECT_EQ(engineLastError, static_cast<uint32_t>(c.net));
    EXPECT_EQ(who, 77u) << "no index without a message";
  }
  uint32_t who = 0, size = 16;
  char buf[16];
  // Nothing forced is left over from the loop, whose last case was DPERR_GENERIC: that would give
  // 3120 here.
  EXPECT_EQ(netReceive(&who, buf, &size, 1), 3110) << "an empty queue";
}

TEST_F(NetTransport, SystemFailuresMapToTheirOwnNumbers) {
  struct Case {
    DpResult dp;
    int net;
  };
  for (const Case& c : {Case{DPERR_BUFFERTOOSMALL, 3140}, Case{DPERR_INVALIDPARAMS, 3150},
                        Case{DPERR_GENERIC, 3160}})
    EXPECT_EQ(netSystemMessage(nullptr, 0, c.dp), c.net);
  open();
  injectSystem(DPSYS_SESSIONLOST);
  uint32_t who = 0, size = 8;
  char buf[8];
  EXPECT_EQ(netReceive(&who, buf, &size, 1), 3140) << "a system message larger than the buffer";
  // The size is both input and output, so it is set again before every call. The 12-byte message
  // did not fit in 8 bytes, yet it was taken off the queue, hence 3110 next.
  size = 8;
  EXPECT_EQ(netReceive(&who, buf, &size, 1), 3110) << "and it is gone";
}

TEST_F(NetTransport, SystemMessages) {
  open();
  addPlayer(100);
  ASSERT_EQ(netRefreshPlayers(), 1);
  struct Case {
    std::vector<uint32_t> system;
    int result;
  };
  // The third case shows join and leave notices being passed over until DPSYS_HOST decides the
  // result. In the last one the notice is consumed and the queue is then empty, which gives 3110.
  for (const Case& c : {Case{{DPSYS_SESSIONLOST}, 3210}, Case{{DPSYS_HOST}, 3200},
                        Case{{DPSYS_CREATEPLAYERORGROUP, DPSYS_DESTROYPLAYERORGROUP, DPSYS_HOST}, 3200},
                        Case{{DPSYS_CREATEPLAYERORGROUP}, 3110}}) {
    net.inbox.clear();
    for (uint32_t t : c.system) injectSystem(t);
    uint32_t who = 9, size = 64;
    char buf[64];
    engineLastError = 0;
    EXPECT_EQ(netReceive(&who, buf, &size, 1), c.result) << c.system.size();
    EXPECT_EQ(engineLastError, static_cast<uint32_t>(c.result));
    EXPECT_TRUE(net.inbox.empty());
  }
  // Another system message is consumed and the next message is taken in the same call.
  injectSystem(DPSYS_CREATEPLAYERORGROUP);
  inject(100, "car");
  uint32_t who = 9, size = 64;
  char buf[64];
  EXPECT_EQ(netReceive(&who, buf, &size, 1), 1);
  // The sender's id 100 comes back as its table index, 0.
  EXPECT_EQ(who, 0u);
  EXPECT_EQ(std::string(buf, size), "car");
  EXPECT_EQ(engineLastError, 1u);
}

// The session-lost message's reason is kept for the game, which says why the host dropped this
// machine, or that the host left.
TEST_F(NetTransport, TheSessionLostReasonSaysWhy) {
  open();
  struct Case {
    uint32_t reason;
    const char* why;  // null: the host left
  };
  for (const Case& c : {Case{0, nullptr}, Case{DPSESSIONLOST_DROPPED, "it had gone silent for too long"},
                        Case{DPSESSIONLOST_FLOODED, "it sent far more than a game does"},
                        Case{DPSESSIONLOST_SLOWREADER, "it did not read what the host sent"},
                        Case{DPSESSIONLOST_CLOSED, "it closed this machine's connection without saying why"},
                        Case{0xFF, "for a reason this version does not know"}}) {
    std::vector<uint8_t> b(8, 0);
    const uint32_t type = DPSYS_SESSIONLOST;
    std::memcpy(b.data(), &type, 4);
    // The reason is the second 32-bit word of the message, right after the type.
    std::memcpy(b.data() + 4, &c.reason, 4);
    net.inbox.push_back(FakeMessage{DPID_SYSMSG, 0, b});
    uint32_t who = 0, size = 64;
    char buf[64];
    EXPECT_EQ(netReceive(&who, buf, &size, 1), 3210) << c.reason;
    EXPECT_EQ(netSessionLostReason, c.reason);
    const char* why = netDroppedWhy(netSessionLostReason);
    EXPECT_STREQ(why, c.why) << c.reason;
  }
  // The fixture's reset does not touch this global, so it is put back by hand, or the last reason
  // would carry over into later tests.
  netSessionLostReason = 0;
}

TEST_F(NetTransport, ReceiveFromAPlayerWhoLeft) {
  open();
  addPlayer(100);
  addPlayer(101);
  ASSERT_EQ(netRefreshPlayers(), 1);
  removePlayer(100);
  EXPECT_EQ(netRefreshPlayers(), 3020) << "a departed player's capabilities fail";
  EXPECT_EQ(netPlayerTable.present[0], 0u);
  // Id 100 still has an entry but is not present, and 0x5555 was never in the table. Both messages
  // give 3100 and are consumed, so the third call reaches the one from 101.
  inject(100, "late");
  inject(0x5555, "stranger");
  inject(101, "ok");
  uint32_t who = 42, size = 64;
  char buf[64];
  EXPECT_EQ(netReceive(&who, buf, &size, 1), 3100);
  EXPECT_EQ(who, 42u);
  size = 64;
  EXPECT_EQ(netReceive(&who, buf, &size, 1), 3100);
  size = 64;
  EXPECT_EQ(netReceive(&who, buf, &size, 1), 1);
  EXPECT_EQ(who, 1u);
}

TEST_F(NetTransport, ReceiveToThisMachineNeedsAPresentIndex) {
  open();
  addPlayer(100);
  addPlayer(101);
  ASSERT_EQ(netRefreshPlayers(), 1);
  inject(100, "elsewhere", 0x9999);
  inject(101, "mine", 0x7000);
  // With 0 as the last argument the index is checked on the way in, before any message is taken:
  // the message for 0x7000 is still there after these failures. On success the same variable is
  // overwritten with the sender's index, 0 going in and 1 coming out below.
  for (uint32_t bad : {2u, 23u, 0xFFFFFFFFu}) {
    uint32_t who = bad, size = 64;
    char buf[64];
    EXPECT_EQ(netReceive(&who, buf, &size, 0), 3031) << bad;
    EXPECT_EQ(engineLastError, 3031u);
  }
  uint32_t who = 0, size = 64;
  char buf[64];
  EXPECT_EQ(netReceive(&who, buf, &size, 0), 1);
  EXPECT_EQ(who, 1u) << "the index names the sender";
  EXPECT_EQ(std::string(buf, size), "mine");
  ASSERT_EQ(net.inbox.size(), 1u) << "a message for another player stays";
}

TEST_F(NetTransport, TooLargeMessagesAreReportedAndDropped) {
  open();
  addPlayer(100);
  ASSERT_EQ(netRefreshPlayers(), 1);
  addPlayer(101);
  ASSERT_EQ(netRefreshPlayers(), 1);
  inject(101, std::string(300, 'x'));
  inject(100, "next");
  uint32_t who = 0, size = 100;
  char buf[100];
  // The size comes back as the 300 bytes needed, but the message is not kept for a second try with
  // a larger buffer: the next call already returns the one from 100.
  EXPECT_EQ(netReceive(&who, buf, &size, 1), 3080);
  EXPECT_EQ(size, 300u);
  EXPECT_EQ(who, 1u) << "the sender of the message too big, for the log";
  size = 100;
  EXPECT_EQ(netReceive(&who, buf, &size, 1), 1);
  EXPECT_EQ(std::string(buf, size), "next");
  inject(102, std::string(300, 'y'));  // not in the table yet
  size = 100;
  EXPECT_EQ(netReceive(&who, buf, &size, 1), 3080);
  // An unknown sender is reported as NET_MAX_PLAYERS, so callers must check the index before using
  // it on the table.
  EXPECT_EQ(who, uint32_t(NET_MAX_PLAYERS));
}

TEST_F(NetTransport, RefreshGivesALeaversEntryToTheNextNewcomer) {
  open();
  addPlayer(100, "ANNA", true);
  addPlayer(101, "BO");
  ASSERT_EQ(netRefreshPlayers(), 1);
  ASSERT_EQ(netPlayerTable.count, 2u);
  EXPECT_STREQ(netPlayerTable.records[0].name, "ANNA");
  EXPECT_EQ(netPlayerTable.records[0].host, 1u);
  EXPECT_EQ(netPlayerTable.records[1].host, 0u);
  EXPECT_EQ(netPlayerTable.records[1].latency, 5u);
  EXPECT_EQ(netSessionInfo.maxBufferSize, kDpMaxMessage);

  removePlayer(100);
  // The departure is reported once as 3020, although the table has been updated by then: the entry
  // is marked absent while the count stays at 2. The next refresh returns 1 again.
  ASSERT_EQ(netRefreshPlayers(), 3020) << "the leaver's capabilities cannot be read";
  EXPECT_EQ(netPlayerTable.present[0], 0u);
  EXPECT_EQ(netSend(0, "x", 1), 3030);
  EXPECT_EQ(netPresentPlayers(), 1u);
  addPlayer(102, std::string(100, 'L').c_str());
  addPlayer(103, "CAT");
  EXPECT_EQ(netRefreshPlayers(), 1);
  ASSERT_EQ(netPlayerTable.count, 3u) << "the first newcomer takes the free entry, the next is appended";
  EXPECT_EQ(netPlayerTable.ids[0], 102u);
  EXPECT_EQ(netPlayerTable.present[0], 1u);
  EXPECT_EQ(netPlayerTable.records[0].host, 0u) << "the leaver's record is not kept";
  // The name of 100 letters is cut to 79, with a terminator after it.
  EXPECT_EQ(std::strlen(netPlayerTable.records[0].name), 79u);
  EXPECT_EQ(netPlayerTable.ids[1], 101u);
  EXPECT_EQ(netPlayerTable.ids[2], 103u);
  EXPECT_EQ(netPresentPlayers(), 3u);
}

TEST_F(NetTransport, TableOfTwentyThreeTakesNewcomersAsOthersLeave) {
  open();
  // Two players more than the table holds: ids 1 to 23 take indices 0 to 22, and 24 and 25 have to
  // wait.
  for (DPID id = 1; id <= 25; ++id) addPlayer(id);
  ASSERT_EQ(netRefreshPlayers(), 1);
  EXPECT_EQ(netSeen.count, 23u);
  ASSERT_EQ(netPlayerTable.count, 23u);
  EXPECT_EQ(netPlayerTable.ids[22], 23u);
  // However many have come and gone, whoever leaves makes room for the next.
  for (DPID gone = 1; gone <= 2; ++gone) {
    removePlayer(gone * 5);
    // Removing id 5 frees index 4, and the waiting id 24 takes it within the same refresh, so the
    // result is 1 and not 3020. Then id 10 frees index 9 for id 25.
    EXPECT_EQ(netRefreshPlayers(), 1);
    EXPECT_EQ(netPlayerTable.ids[gone * 5 - 1], 23 + gone) << "the first player not seen before";
    EXPECT_EQ(netPlayerTable.present[gone * 5 - 1], 1u);
    EXPECT_EQ(netPlayerTable.count, 23u);
  }
}

TEST_F(NetTransport, RefreshFailures) {
  EXPECT_EQ(netRefreshPlayers(), 3000) << "no session object";
  open();
  net.enumPlayersResult = DPERR_GENERIC;
  EXPECT_EQ(netRefreshPlayers(), 3000);
  net.enumPlayersResult = DP_OK;
  net.capsResult = DPERR_GENERIC;
  // No other player was added, so this is the refresh failing on capabilities without a leaver; a
  // departed player's gave 3020 above.
  EXPECT_EQ(netRefreshPlayers(), 3010);
}

TEST_F(NetTransport, CloseLeavesTheSession) {
  open(NET_MODE_HOST);
  EXPECT_EQ(netClose(), 1);
  EXPECT_EQ(netMode, 0u);
  EXPECT_EQ(netObject, nullptr);
  // A host leaves completely: its own player is destroyed, the session closed and the object
  // released.
  EXPECT_EQ(net.destroyedPlayers, std::vector<DPID>{0x7000});
  EXPECT_EQ(net.closes, 1);
  EXPECT_EQ(net.created, net.released);

  open(NET_MODE_SEARCHING);
  EXPECT_EQ(netClose(), 1);
  // Closing a search only resets the mode, so the object can be used again; the fixture releases
  // it at the end.
  EXPECT_EQ(netMode, 0u);
  EXPECT_NE(netObject, nullptr) << "a search's object stays";
}

TEST_F(NetTransport, CreatingReleasesTheOldObject) {
  ASSERT_EQ(netCreate(&DPSPGUID_FAKE, &netObject), DP_OK);
  ASSERT_EQ(netCreate(&DPSPGUID_FAKE, &netObject), DP_OK);
  // Two objects were created and the first was released by the second call, so exactly one is
  // alive.
  EXPECT_EQ(net.created - net.released, 1);
  DpGuid unknown{};
  EXPECT_EQ(netCreate(&unknown, &netObject), DPERR_UNAVAILABLE);
  // The old object is released even when the new one cannot be created, and the pointer is left
  // null, not dangling.
  EXPECT_EQ(netObject, nullptr);
  EXPECT_EQ(net.created, net.released);
}

}  // namespace
