// The TCP/IP provider's parts without sockets: the inbox, the admission of waiting connections,
// a member's send credit, the drop lines and a connection's output queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dplay/tcp_internal.h"

namespace {

using namespace dptcp;

Message msg(DPID from, DPID to, size_t size, uint8_t fill = 0) { return Message{from, to, std::vector<uint8_t>(size, fill)}; }

// ---- Inbox ----

TEST(TcpInbox, SendersAreTakenInTurnEachInItsOrder) {
  Inbox in;
  for (uint8_t k = 0; k < 3; ++k) in.push(msg(10, 0, 4, k));
  in.push(msg(20, 0, 4, 9));
  in.push(msg(30, 0, 4, 8));
  std::vector<std::pair<DPID, uint8_t>> order;
  for (Message m; in.take(false, 0, m);) order.push_back({m.from, m.bytes[0]});
  const std::vector<std::pair<DPID, uint8_t>> expected = {{10, 0}, {20, 9}, {30, 8}, {10, 1}, {10, 2}};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(in.count(), 0u);
  EXPECT_EQ(in.bytes(), 0u);
}

TEST(TcpInbox, AMessageForOnePlayerWaitsForThatPlayersReceive) {
  Inbox in;
  in.push(msg(10, 7, 4, 1));
  in.push(msg(10, 0, 4, 2));  // to everyone
  in.push(msg(10, 8, 4, 3));
  Message m;
  ASSERT_TRUE(in.take(true, 8, m));
  EXPECT_EQ(m.bytes[0], 2);
  ASSERT_TRUE(in.take(true, 8, m));
  EXPECT_EQ(m.bytes[0], 3);
  EXPECT_FALSE(in.take(true, 8, m));
  ASSERT_TRUE(in.take(true, 7, m));
  EXPECT_EQ(m.bytes[0], 1);
}

// Past a sender's bounds (messages or bytes) its oldest go; past the bounds of all, the oldest of
// the fullest sender's, so that a quiet sender keeps what it sent.
TEST(TcpInbox, TheBoundsDropTheOldestOfTheFullestSender) {
  struct Case {
    const char* name;
    size_t size, count;  // of the loud sender's messages
    uint32_t keptAtMost;
  };
  const size_t big = kDpMaxQueuedBytesPerSender / 16 - kDpQueuedKeep;
  for (const Case& c : {
           Case{"a sender's count", 4, kDpMaxQueuedPerSender + 50, kDpMaxQueuedPerSender},
           Case{"a sender's bytes", big, 40, 16},
       }) {
    Inbox in;
    in.push(msg(99, 0, 4, 0xAA));  // the quiet one
    for (size_t k = 0; k < c.count; ++k) in.push(msg(10, 0, c.size, uint8_t(k)));
    EXPECT_EQ(in.overflowed, c.count - c.keptAtMost) << c.name;
    EXPECT_LE(in.bytes(), kDpMaxQueuedBytesPerSender + 4 + kDpQueuedKeep) << c.name;
    Message m;
    ASSERT_TRUE(in.take(false, 0, m)) << c.name;
    EXPECT_EQ(m.from, 99u) << c.name;
    ASSERT_TRUE(in.take(false, 0, m)) << c.name;
    EXPECT_EQ(m.bytes[0], uint8_t(c.count - c.keptAtMost)) << c.name << ": the oldest kept";
    in.clear();
  }
  // Many senders together: the total bounds hold, the quiet sender's message stays.
  Inbox in;
  in.push(msg(99, 0, 4, 0xAA));
  for (DPID s = 1; s <= 8; ++s)
    for (size_t k = 0; k < kDpMaxQueuedPerSender; ++k) in.push(msg(s, 0, 4));
  EXPECT_LE(in.count(), kDpMaxQueued);
  EXPECT_LE(in.bytes(), kDpMaxQueuedBytes);
  EXPECT_LE(in.peakCount, kDpMaxQueued);
  bool quiet = false;
  for (Message m; in.take(false, 0, m);) quiet = quiet || m.from == 99;
  EXPECT_TRUE(quiet);
}

TEST(TcpInbox, APurgedSenderLeavesNothingAndTheTurnGoesOn) {
  Inbox in;
  in.push(msg(10, 0, 4, 1));
  in.push(msg(20, 0, 4, 2));
  in.push(msg(20, 0, 4, 3));
  in.push(msg(30, 0, 4, 4));
  Message m;
  ASSERT_TRUE(in.take(false, 0, m));
  EXPECT_EQ(m.from, 10u);
  in.purge(20);
  EXPECT_EQ(in.count(), 1u);
  EXPECT_EQ(in.bytes(), 4u + kDpQueuedKeep);
  ASSERT_TRUE(in.take(false, 0, m));
  EXPECT_EQ(m.from, 30u);
  EXPECT_FALSE(in.take(false, 0, m));
}

// What holds a departed sender listed (a message of it waits), and what a local player that is
// gone leaves behind (nothing: its messages go, from every sender, the others' stay).
TEST(TcpInbox, ASendersMessagesAreSeenAndAGonePlayersMessagesGo) {
  Inbox in;
  EXPECT_FALSE(in.holds(10));
  in.push(msg(10, 7, 4, 1));
  in.push(msg(10, 8, 4, 2));
  in.push(msg(20, 7, 4, 3));
  in.push(msg(30, 8, 4, 4));
  EXPECT_TRUE(in.holds(10));
  EXPECT_TRUE(in.holds(20));
  in.purgeTo(7);
  EXPECT_TRUE(in.holds(10));
  EXPECT_FALSE(in.holds(20));
  EXPECT_EQ(in.count(), 2u);
  EXPECT_EQ(in.bytes(), 2 * (4u + kDpQueuedKeep));
  std::vector<uint8_t> left;
  for (Message m; in.take(false, 0, m);) left.push_back(m.bytes[0]);
  EXPECT_EQ(left, (std::vector<uint8_t>{2, 4}));
  EXPECT_FALSE(in.holds(10));
}

// ---- Admission ----

std::unique_ptr<Conn> waiting(const std::string& from, uint64_t opened, size_t heard = 0) {
  auto c = std::make_unique<Conn>();
  c->role = Role::HOST_PENDING;
  c->from = from;
  c->opened = opened;
  c->heard = heard;
  return c;
}

// The newcomer is the last of the list. A full address gives up its oldest silent connection
// that had its fair chance; one that began to speak, or is too young, is kept, and the newcomer
// is then refused. Other addresses are not touched while the total has room.
TEST(TcpAdmission, ANewcomerTakesThePlaceOfTheOldestSilentConnectionOfItsAddress) {
  constexpr uint64_t now = 100000;
  const uint64_t old = now - kDpFairChanceMs - 1, young = now - 10;
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, uint64_t, size_t>> others;  // address, opened, heard
    bool admit;
    int victim;  // index into others, -1 for none
  };
  const std::string a = "10.0.0.1", b = "10.0.0.2";
  std::vector<std::tuple<std::string, uint64_t, size_t>> fullOld, fullYoung, fullSpeaking, otherFull;
  for (uint32_t i = 0; i < kDpMaxWaitingPerAddress; ++i) {
    fullOld.push_back({a, old - i, 0});
    fullYoung.push_back({a, young, 0});
    fullSpeaking.push_back({a, old, 5});
    otherFull.push_back({b, old, 0});
  }
  std::vector<std::tuple<std::string, uint64_t, size_t>> mixed = fullSpeaking;
  std::get<2>(mixed[2]) = 0;  // one of them silent
  for (const Case& c : {
           Case{"room", {{a, old, 0}}, true, -1},
           Case{"the address is full", fullOld, true, int(kDpMaxWaitingPerAddress) - 1},
           Case{"all too young", fullYoung, false, -1},
           Case{"all began to speak", fullSpeaking, false, -1},
           Case{"one silent among speakers", mixed, true, 2},
           Case{"another address is full", otherFull, true, -1},
       }) {
    std::vector<std::unique_ptr<Conn>> conns;
    for (const auto& [from, opened, heard] : c.others) conns.push_back(waiting(from, opened, heard));
    conns.push_back(waiting(a, now));
    const Admission got = admitWaiting(*conns.back(), conns, now);
    EXPECT_EQ(got.admit, c.admit) << c.name;
    EXPECT_EQ(got.victim, c.victim < 0 ? nullptr : conns[size_t(c.victim)].get()) << c.name;
  }
}

TEST(TcpAdmission, AllAddressesTogetherHoldAtMostTheirBound) {
  constexpr uint64_t now = 100000;
  std::vector<std::unique_ptr<Conn>> conns;
  for (uint32_t i = 0; i < kDpMaxWaiting; ++i)
    conns.push_back(waiting("10.0.1." + std::to_string(i), now - kDpFairChanceMs - 100 + i));
  // Members, searchers answered and dead connections do not count.
  conns.push_back(waiting("10.0.2.1", 0));
  conns.back()->role = Role::HOST_MEMBER;
  conns.push_back(waiting("10.0.2.2", 0));
  conns.back()->closeWhenFlushed = true;
  conns.push_back(waiting("10.0.2.3", 0));
  conns.back()->dead = true;
  conns.push_back(waiting("10.0.9.9", now));
  Admission got = admitWaiting(*conns.back(), conns, now);
  EXPECT_TRUE(got.admit);
  EXPECT_EQ(got.victim, conns[0].get()) << "the oldest of all";
  for (auto& c : conns) c->heard = c.get() == conns.back().get() ? 0 : 1;
  got = admitWaiting(*conns.back(), conns, now);
  EXPECT_FALSE(got.admit) << "every one of them began to speak";
}

// ---- Send credit ----

TEST(TcpSendCredit, AGamesRatePassesAFloodSpendsTheBurstAndTimeRefillsIt) {
  SendCredit game;
  uint64_t t = 1000000;
  for (int frame = 0; frame < 36 * 60; ++frame, t += 28)
    for (int k = 0; k < 8; ++k) ASSERT_TRUE(game.charge(t, 220)) << frame;

  SendCredit flood;
  uint32_t taken = 0;
  while (flood.charge(t, 12) && taken < 10 * kDpMemberFrameBurst) ++taken;
  EXPECT_EQ(taken, kDpMemberFrameBurst);
  EXPECT_FALSE(flood.charge(t, 12)) << "spent";
  // Just under the average rate it goes on for a long while (the deficit above is repaid first).
  SendCredit steady;
  for (int s = 0; s < 120; ++s)
    for (uint32_t k = 0; k < kDpMemberFramesPerSecond - 100; ++k)
      ASSERT_TRUE(steady.charge(t + uint64_t(s) * 1000 + k * 1000 / kDpMemberFramesPerSecond, 12)) << s;

  // Bytes: the burst of big frames, then a second's worth more after a second.
  SendCredit bytes;
  const size_t big = 8208;
  uint32_t bigTaken = 0;
  while (bytes.charge(t, big)) ++bigTaken;
  EXPECT_EQ(bigTaken, kDpMemberByteBurst / big);
  EXPECT_EQ(bytes.framesThisSecond(), bigTaken + 1);
  SendCredit later;
  for (uint32_t k = 0; k < kDpMemberByteBurst / big; ++k) ASSERT_TRUE(later.charge(t, big));
  EXPECT_TRUE(later.charge(t + 1000, big)) << "refilled";
  EXPECT_EQ(later.framesThisSecond(), 1u) << "a new second";
}

// ---- Drop lines ----

TEST(TcpDropLine, OneLineAtOnceThenOnePerPeriodWithTheCountSince) {
  std::vector<std::string> said;
  DropLine line([&](uint32_t n, const std::string& from) { said.push_back(std::to_string(n) + " " + from); });
  const uint64_t t = 500000;
  line.note("10.0.0.1", t);
  line.note("10.0.0.2", t + 10);
  line.note("10.0.0.3", t + 20);
  line.tick(t + kDpDropLogMs - 1);
  EXPECT_EQ(said, std::vector<std::string>{"1 10.0.0.1"});
  line.tick(t + kDpDropLogMs);
  EXPECT_EQ(said, (std::vector<std::string>{"1 10.0.0.1", "2 10.0.0.3"}));
  line.tick(t + 5 * kDpDropLogMs);
  EXPECT_EQ(said.size(), 2u) << "nothing new, nothing said";
  line.note("10.0.0.4", t + 5 * kDpDropLogMs);
  EXPECT_EQ(said.back(), "1 10.0.0.4") << "a period after the last line: at once";
  EXPECT_EQ(line.total(), 4u);
}

// ---- Output queue ----

std::vector<uint8_t> drain(OutQueue& q, size_t most = SIZE_MAX) {
  std::vector<uint8_t> out;
  while (!q.empty() && out.size() < most) {
    size_t n = 0;
    const uint8_t* p = q.front(&n);
    n = std::min(n, most - out.size());
    out.insert(out.end(), p, p + n);
    q.sent(n);
  }
  return out;
}

// The frames of a queue, split as a reader splits them: false when the bytes are not whole frames.
bool frames(const std::vector<uint8_t>& bytes, std::vector<uint32_t>* stamps) {
  size_t at = 0;
  for (dpwire::FrameView f; at < bytes.size(); at += f.total) {
    if (dpwire::splitFrame(bytes.data() + at, bytes.size() - at, f) != dpwire::Split::FRAME) return false;
    dpwire::Ping p;
    if (f.kind == dpwire::PONG && dpwire::decode(f.payload, f.size, p)) stamps->push_back(p.stamp);
  }
  return true;
}

TEST(TcpOutQueue, FramesGoOutInOrderWhateverTheSendsTake) {
  OutQueue q;
  std::vector<uint8_t> all;
  for (uint32_t k = 0; k < 5000; ++k) {
    const std::vector<uint8_t> f = k % 100 == 7 ? dpwire::encode(dpwire::Data{1, 0, std::vector<uint8_t>(8192, 5)})
                                                : dpwire::encodePing(dpwire::PONG, k);
    q.push(f);
    all.insert(all.end(), f.begin(), f.end());
  }
  EXPECT_EQ(q.pending(), all.size());
  std::vector<uint8_t> out;
  for (size_t step = 1; !q.empty(); step = step * 3 % 10007 + 1) {
    std::vector<uint8_t> part = drain(q, out.size() + step > all.size() ? SIZE_MAX : step);
    out.insert(out.end(), part.begin(), part.end());
  }
  EXPECT_EQ(out, all);
  EXPECT_EQ(q.pending(), 0u);
}

// What is dropped for a farewell are the frames not begun: the one begun ends whole, and the
// farewell after it reads as a frame.
TEST(TcpOutQueue, DroppingTheUnbegunFramesKeepsTheBegunOneWhole) {
  struct Case {
    const char* name;
    size_t sentBefore;  // bytes of the queue sent before the drop
  };
  const size_t pong = dpwire::encodePing(dpwire::PONG, 0).size();
  for (const Case& c : {
           Case{"nothing sent", 0},
           Case{"a frame and a half", pong + pong / 2},
           Case{"on a frame's end", 3 * pong},
           Case{"deep into a later block", 40000 + 5},
       }) {
    OutQueue q;
    for (uint32_t k = 0; k < 10000; ++k) q.push(dpwire::encodePing(dpwire::PONG, k));
    std::vector<uint8_t> out = drain(q, c.sentBefore);
    ASSERT_EQ(out.size(), c.sentBefore) << c.name;
    q.dropUnbegun();
    EXPECT_LT(q.pending(), pong) << c.name;
    q.push(dpwire::encode(dpwire::Leave{dpwire::kLeaveSlowReader}));
    std::vector<uint8_t> rest = drain(q);
    out.insert(out.end(), rest.begin(), rest.end());
    std::vector<uint32_t> stamps;
    ASSERT_TRUE(frames(out, &stamps)) << c.name;
    const size_t whole = (c.sentBefore + pong - 1) / pong;
    ASSERT_EQ(stamps.size(), whole) << c.name;
    for (size_t k = 0; k < stamps.size(); ++k) EXPECT_EQ(stamps[k], k) << c.name;
    dpwire::FrameView f;
    const size_t at = whole * pong;
    ASSERT_EQ(dpwire::splitFrame(out.data() + at, out.size() - at, f), dpwire::Split::FRAME) << c.name;
    dpwire::Leave bye;
    EXPECT_EQ(f.kind, dpwire::LEAVE) << c.name;
    EXPECT_TRUE(dpwire::decode(f.payload, f.size, bye)) << c.name;
    EXPECT_EQ(bye.reason, dpwire::kLeaveSlowReader) << c.name;
  }
}

}  // namespace
