// The transport on the fake provider, with a clean state before and after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/engine.h"
#include "engine/net/dialog.h"
#include "engine/net/net.h"
#include "engine/net/net_local.h"
#include "platform/dplay/fake.h"
#include "platform/host/options.h"

// Runs each test against an in-memory fake of the session provider. SetUp installs the fake and
// clears the engine's network globals; a test then calls open() for a joined session and fills the
// fake's player list and inbox, which the engine sees through its ordinary calls. TearDown closes
// the session while the fake is still installed, then uninstalls it before the net member is
// destroyed.
class NetFake : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsClear();
    dpFakeInstall(&net);
    reset();
  }
  void TearDown() override {
    netClose();
    // netClose keeps the object when the mode is a search, so whatever is left is released here.
    if (netObject) netObject->Release();
    netObject = nullptr;
    netSetDialogHost(nullptr);
    dpFakeInstall(nullptr);
    reset();
  }
  static void reset() {
    netMode = 0;
    netPlayerTable = NetPlayerTable{};
    netSeen = NetSeenPlayers{};
    netBusy = 0;
  }
  // A session object on the fake, as if the dialog had joined; the local player is 0x7000.
  void open(uint32_t mode = NET_MODE_CLIENT) {
    ASSERT_EQ(netCreate(&DPSPGUID_FAKE, &netObject), DP_OK);
    DPSESSIONDESC2 d{};
    ASSERT_EQ(netObject->Open(&d, DPOPEN_JOIN), DP_OK);
    DPID id = 0;
    ASSERT_EQ(netObject->CreatePlayer(&id, nullptr, nullptr, nullptr, 0, 0), DP_OK);
    netPlayerTable.localPlayer = id;
    netMode = mode;
  }
  void addPlayer(DPID id, const char* name = "", bool host = false) {
    net.players.push_back(FakePlayer{id, name, host, 5});
  }
  void removePlayer(DPID id) {
    for (size_t i = 0; i < net.players.size(); ++i)
      if (net.players[i].id == id) net.players.erase(net.players.begin() + static_cast<long>(i));
  }
  void inject(DPID from, const std::string& bytes, DPID to = 0) {
    net.inbox.push_back(FakeMessage{from, to, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  // The type fills the first four of 12 bytes and the rest stay zero, so a session-lost message
  // made here carries reason 0.
  void injectSystem(uint32_t type) {
    std::string b(12, '\0');
    std::memcpy(b.data(), &type, 4);
    inject(DPID_SYSMSG, b);
  }

  FakeNetwork net;
};
