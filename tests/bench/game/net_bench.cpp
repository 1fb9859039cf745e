// Car-state messages of an eight-car race over the fake transport: a host frame with seven
// clients (8 cars to each, 7 received) and a client frame (its car out, 8 received).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "datakit/netmsg.h"
#include "engine/net/net.h"
#include "engine/net/net_local.h"
#include "game/net/net_protocol.h"
#include "game/state/race_state.h"
#include "platform/dplay/fake.h"

namespace {

// Replaces the global allocation operators to count heap allocations, then times one frame of
// sending and receiving car states, once as host and once as client. openAs builds a session on a
// FakeNetwork and points the global record tables at the arrays here. Each pass refills the inbox
// with the clock stopped, runs send then receive, and adds up allocations and sent messages.
// finish turns those totals into per-frame counters and takes the transport down, so openAs, loop
// and finish must run in that order.
uint64_t g_allocs = 0;

}  // namespace

// The counting allocator stays out of line: inlined, its malloc and free would meet the library's
// new and delete and look mismatched.
[[gnu::noinline]] void* operator new(size_t n) {
  ++g_allocs;
  // malloc(0) may return null, which would be thrown as bad_alloc here, while operator new must
  // give a real pointer for size 0; hence at least one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr DPID kPeer0 = 0x100;
PlayerRecord rows[PLAYER_ROWS];
CarRecord cars[MAX_CARS];
BodyRecord bodies[MAX_CARS];

void openAs(FakeNetwork& net, int32_t role, int peers, NetSession& s) {
  dpFakeInstall(&net);
  netPlayerTable = NetPlayerTable{};
  netCreate(&DPSPGUID_FAKE, &netObject);
  DPSESSIONDESC2 d{};
  netObject->Open(&d, role == NET_ROLE_HOST ? DPOPEN_CREATE : DPOPEN_JOIN);
  DPID id = 0;
  netObject->CreatePlayer(&id, nullptr, nullptr, nullptr, 0, 0);
  netPlayerTable.localPlayer = id;
  // Peer ids count up from kPeer0 (0x100, 0x101, ...). They must be in the list before
  // netRefreshPlayers below runs. Only peer 0 of a client session gets the flag in the third
  // field.
  for (int i = 0; i < peers; ++i)
    net.players.push_back(FakePlayer{kPeer0 + DPID(i), "p", role == NET_ROLE_CLIENT && i == 0, 1});
  netRefreshPlayers();
  netMsgReset();
  s = NetSession{role, 0, NET_PHASE_RACING, peers};
  PlayerRecords = rows;
  CarRecords = cars;
  BodyRecords = bodies;
  carCount = 8;
  for (int i = 0; i < PLAYER_ROWS; ++i) rows[i].kind = 2;
  for (int i = 0; i < 8; ++i) {
    bodies[i].posX = 1000 + i;
    bodies[i].posZ = 900 + i;
  }
  // A host frame sends 7 x 8 = 56 messages, which fits in 64, and clear() keeps the capacity, so
  // growth of this list stays out of the allocation count.
  net.sent.reserve(64);
}

std::vector<uint8_t> stateOf(int16_t car) {
  datakit::NetCarStateFields f;
  f.car = car;
  f.values[datakit::kNetPosX] = 1234;
  f.values[datakit::kNetPosZ] = 1234;
  f.values[datakit::kNetSpeed] = 20;
  return datakit::netCarStateMsg(f);
}

void finish(benchmark::State& state, FakeNetwork&, uint64_t allocs, uint64_t sends) {
  state.counters["allocs/frame"] = double(allocs) / double(state.iterations());
  // The fake transport copies each sent message into a vector of its own.
  state.counters["transport allocs/frame"] = double(sends) / double(state.iterations());
  if (netObject) netObject->Release();
  netObject = nullptr;
  // The network is a local of the calling benchmark, so it must be uninstalled before that
  // function returns.
  dpFakeInstall(nullptr);
}

void BM_HostFrame(benchmark::State& state) {
  FakeNetwork net;
  NetSession s;
  openAs(net, NET_ROLE_HOST, 7, s);
  std::vector<FakeMessage> incoming;
  // Peer p reports car p + 1, so cars 1 to 7 arrive and car 0 does not.
  for (int p = 0; p < 7; ++p) incoming.push_back(FakeMessage{kPeer0 + DPID(p), 0, stateOf(int16_t(p + 1))});
  uint64_t allocs = 0, sends = 0;
  for (auto _ : state) {
    state.PauseTiming();
    net.sent.clear();
    for (const FakeMessage& m : incoming) net.inbox.push_back(m);
    state.ResumeTiming();
    // Read after the refill, so the inbox's own allocations are not counted.
    const uint64_t a = g_allocs;
    netSendCarStates(&s, cars, bodies);
    netReceiveCarStates(&s, cars, bodies);
    allocs += g_allocs - a;
    sends += net.sent.size();
  }
  finish(state, net, allocs, sends);
}
BENCHMARK(BM_HostFrame);

void BM_ClientFrame(benchmark::State& state) {
  FakeNetwork net;
  NetSession s;
  openAs(net, NET_ROLE_CLIENT, 1, s);
  netProtocol.hostIndex = 0;
  netProtocol.ownNumber = 3;
  std::vector<FakeMessage> incoming;
  // All eight messages, cars 0 to 7, come from the single peer.
  for (int c = 0; c < 8; ++c) incoming.push_back(FakeMessage{kPeer0, 0, stateOf(int16_t(c))});
  uint64_t allocs = 0, sends = 0;
  for (auto _ : state) {
    state.PauseTiming();
    net.sent.clear();
    for (const FakeMessage& m : incoming) net.inbox.push_back(m);
    state.ResumeTiming();
    const uint64_t a = g_allocs;
    netSendCarStates(&s, cars, bodies);
    netReceiveCarStates(&s, cars, bodies);
    allocs += g_allocs - a;
    sends += net.sent.size();
  }
  finish(state, net, allocs, sends);
}
BENCHMARK(BM_ClientFrame);

}  // namespace
