// Members that flood a hosted session (netpeer --flood: a raw connection sending 4-byte data
// frames as fast as loopback takes them): one in the lobby, joining again each time it is
// dropped, and one that takes its car into the race and floods everyone there. The host and its
// honest client race on with the same results and bounded queues.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dplay/tcp.h"
#include "tests/support/child_process.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

namespace {

using qxtest::Child;

struct Held {
  unsigned messages = 0, bytes = 0, dropped = 0;
  unsigned long long out = 0;
};

// "transport: at most N messages (B bytes) waited, at most O bytes to go to one machine, D ..."
Held held(const std::string& line) {
  Held h;
  EXPECT_EQ(std::sscanf(line.c_str(),
                        "transport: at most %u messages (%u bytes) waited, at most %llu bytes to go to one machine, %u",
                        &h.messages, &h.bytes, &h.out, &h.dropped),
            4)
      << line;
  return h;
}

size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(NetFlood, FloodingMembersArePutOutAndTheOthersRaceToTheSameResults) {
  const char* bin = std::getenv("QX_BIN_DIR");
  const std::string tool = std::string((bin && *bin) ? bin : QX_BIN_DIR_BUILT) + "/netpeer";
  qxtest::TempDir scratch;
  Child host("host"), client("client"), lobby("lobby flood"), race("race flood");
  host.errorsTo(scratch.file("host.txt"));
  // What the host's transport said is where a failure here shows its cause.
  qxtest::OnExit hostSaid([&] {
    if (HasFailure()) std::fprintf(stderr, "the host's standard error:\n%s", scratch.read("host.txt").c_str());
  });
  ASSERT_TRUE(host.start({tool, "--net-dialog", "host:Race", "--net-port", "0", "--players", "2", "--frames", "400",
                          "--timeout", "60"}));
  const std::string line = host.expect("hosting on port ");
  ASSERT_FALSE(line.empty());
  const std::string at = "127.0.0.1:" + line.substr(line.rfind(' ') + 1);
  // The client races on after the host's last frame, which ends the race for it.
  ASSERT_TRUE(client.start({tool, "--net-dialog", "join:1", "--net-hosts", at, "--frames", "2000", "--finish-claim",
                            "5", "--timeout", "60"}));
  EXPECT_EQ(client.expect("numbered ", 15000), "numbered 1");

  // The host waits in the lobby for its second car while the flood comes and comes again.
  ASSERT_TRUE(lobby.start({tool, "--net-hosts", at, "--flood", "3", "--flood-to", "host", "--flood-rejoin"}));
  const std::string flood = lobby.expect("flood: ", 20000);
  unsigned long long frames = 0, bytes = 0;
  unsigned joins = 0, drops = 0;
  ASSERT_EQ(std::sscanf(flood.c_str(), "flood: %llu frames (%llu bytes) in %u joins, dropped %u times", &frames, &bytes,
                        &joins, &drops),
            4)
      << flood;
  EXPECT_GE(joins, 1u);
  EXPECT_GE(drops + 1, joins) << "every join was dropped (but the last, which the time may end first)";
  EXPECT_GT(frames, 10ull * kDpMemberFrameBurst);
  EXPECT_EQ(lobby.finish(15000), 0);

  // The second member takes the second car, and floods everyone once the race runs.
  ASSERT_TRUE(race.start({tool, "--net-hosts", at, "--flood", "3", "--flood-when", "race", "--flood-to", "all"}));
  EXPECT_FALSE(host.expect("racing", 20000).empty());
  EXPECT_FALSE(client.expect("racing", 20000).empty());
  EXPECT_FALSE(race.expect("flooding as player", 20000).empty());
  EXPECT_EQ(host.expect("notice ", 15000), "notice 102 player 2");
  EXPECT_EQ(client.expect("notice ", 15000), "notice 102 player 2");
  // The honest client's finish, as both machines hold it.
  EXPECT_EQ(host.expect("finish ", 30000), "finish 1 place 1 time 5.00");
  EXPECT_EQ(client.expect("finish 0 ", 30000), "finish 0 place 1 time 5.00");
  const Held h = held(host.expect("transport: ", 15000)), c = held(client.expect("transport: ", 15000));
  EXPECT_EQ(host.finish(15000), 0);
  EXPECT_EQ(client.finish(15000), 0);
  EXPECT_EQ(race.finish(15000), 0);

  // Nobody honest was put out, and nothing held grew past the transport's bounds.
  EXPECT_EQ(host.transcript().find("put out of the race"), std::string::npos) << host.transcript();
  EXPECT_EQ(host.transcript().find("player 1 has left"), std::string::npos) << host.transcript();
  EXPECT_GE(h.dropped, drops + 1);
  for (const Held& k : {h, c}) {
    EXPECT_LE(k.messages, kDpMaxQueued);
    EXPECT_LE(k.bytes, kDpMaxQueuedBytes);
    EXPECT_LE(k.out, kDpMaxRelayOut + 65536ull);
  }
  // The host says why, at a bounded rate: once at the first, then once in each later 10 s.
  const std::string err = scratch.read("host.txt");
  EXPECT_GE(count(err, "that sent far more than a game does"), 1u) << err;
  EXPECT_LE(count(err, "that sent far more than a game does"), 2u) << err;
}

}  // namespace
