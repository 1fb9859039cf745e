// An in-process provider for unit tests. While a FakeNetwork is installed, the provider list holds
// only the fake provider, and its session objects act on the network's tables, which the test
// fills and inspects: sessions to find, remote players, waiting messages, and forced results.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/dplay/dplay.h"

extern const DpGuid DPSPGUID_FAKE;

struct FakeSession {
  DpGuid instance{};
  DpGuid application{};
  std::string name;
  uint32_t maxPlayers = 23, currentPlayers = 1;
};

struct FakePlayer {
  DPID id = 0;
  std::string name;
  bool host = false;
  uint32_t latency = 0;
};

struct FakeMessage {
  DPID from = 0, to = 0;
  std::vector<uint8_t> bytes;
};

struct FakeNetwork {
  std::vector<FakeSession> sessions;  // what EnumSessions finds
  std::vector<FakePlayer> players;    // remote players of the open session
  std::deque<FakeMessage> inbox;      // what Receive hands out (to 0 = any local player)
  std::vector<FakeMessage> sent;      // what Send accepted

  // Forced results (DP_OK = behave normally). The receive result applies once.
  DpResult openResult = DP_OK, sendResult = DP_OK, receiveResult = DP_OK;
  DpResult enumPlayersResult = DP_OK, capsResult = DP_OK, createPlayerResult = DP_OK;
  DpResult createResult = DP_OK;  // DirectPlayCreate for the fake provider

  // Inspection.
  int created = 0, released = 0;  // session objects; live = created - released
  int enumSessionCalls = 0, opens = 0, closes = 0;
  uint32_t lastOpenFlags = 0;
  DPSESSIONDESC2 lastOpen{};
  std::string lastOpenName;
  std::vector<DPID> localPlayers;
  std::vector<DPID> destroyedPlayers;
  DPID nextLocalId = 0x7000;
};

void dpFakeInstall(FakeNetwork* net);  // null removes it
FakeNetwork* dpFakeInstalled();
DirectPlay* dpFakeCreate(FakeNetwork* net);
