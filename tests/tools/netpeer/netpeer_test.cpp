// A host, two clients and a hostile peer (the netpeer tool) as separate processes on 127.0.0.1:
// the race protocol gets all three to the race, the car states cross, the hostile peer's
// messages are dropped at a bounded log rate and the race goes on; a false finish and a stopped
// client.
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dplay/tcp.h"
#include "tests/support/child_process.h"
#include "tests/support/tempdir.h"

namespace {

using qxtest::Child;

TEST(NetPeer, HostTwoClientsAndAHostilePeerRace) {
  const char* bin = std::getenv("QX_BIN_DIR");
  std::string dir = (bin && *bin) ? bin : QX_BIN_DIR_BUILT;
  std::string tool = dir + "/netpeer";
  ASSERT_EQ(::access(tool.c_str(), X_OK), 0) << tool;

  Child host("host");
  ASSERT_TRUE(host.start({tool, "--net-dialog", "host:Race", "--net-port", "0", "--players", "2", "--frames", "150"}));
  std::string line = host.expect("hosting on port ");
  ASSERT_FALSE(line.empty());
  const std::string at = "127.0.0.1:" + line.substr(line.rfind(' ') + 1);
  Child a("client a"), b("client b"), evil("hostile");
  ASSERT_TRUE(a.start({tool, "--net-dialog", "join:1", "--net-hosts", at, "--frames", "150"}));
  a.expect("joined");
  ASSERT_TRUE(b.start({tool, "--net-dialog", "join:1", "--net-hosts", at, "--frames", "150"}));
  b.expect("joined");
  // The hostile peer joins the lobby as the third entry and stays into the race.
  ASSERT_TRUE(evil.start({tool, "--net-dialog", "join:1", "--net-hosts", at, "--hostile", "--frames", "400"}));
  evil.expect("joined");

  EXPECT_FALSE(host.expect("set-up done: 3 cars", 15000).empty());
  EXPECT_FALSE(a.expect("set-up done: 3 cars, slot", 15000).empty());
  EXPECT_FALSE(b.expect("set-up done: 3 cars, slot", 15000).empty());
  host.expect("racing", 15000);
  a.expect("racing", 15000);
  b.expect("racing", 15000);
  // Every machine sees the others' cars where they stand: x = 100 + 10 x slot. Clients a and b
  // joined first and second: slots 1 and 2.
  EXPECT_EQ(host.expect("car 1 x", 15000), "car 1 x 110.00");
  EXPECT_EQ(host.expect("car 2 x"), "car 2 x 120.00");
  EXPECT_EQ(a.expect("car 1 x", 15000), "car 1 x 100.00");  // the host's car is slot 1's car 1 here
  EXPECT_EQ(a.expect("car 2 x"), "car 2 x 120.00");
  EXPECT_EQ(b.expect("car 1 x", 15000), "car 1 x 110.00");
  EXPECT_EQ(b.expect("car 2 x"), "car 2 x 100.00");
  const std::string drops = host.expect("drops ");
  EXPECT_GT(std::atoi(drops.c_str() + 6), 100) << drops;
  EXPECT_EQ(host.finish(15000), 0);
  EXPECT_EQ(a.finish(15000), 0);
  EXPECT_EQ(b.finish(15000), 0);
  EXPECT_EQ(evil.finish(20000), 0);
}

// A member that takes its slot, keeps its connection alive and never says it is ready: after the
// transport's keep-alive time the host puts it out (notice 102) and the race of the others starts.
TEST(NetPeer, AMemberThatNeverSaysReadyIsPutOutAndTheOthersRace) {
  const char* bin = std::getenv("QX_BIN_DIR");
  std::string dir = (bin && *bin) ? bin : QX_BIN_DIR_BUILT;
  std::string tool = dir + "/netpeer";
  ASSERT_EQ(::access(tool.c_str(), X_OK), 0) << tool;

  Child host("host");
  ASSERT_TRUE(host.start({tool, "--net-dialog", "host:Race", "--net-port", "0", "--players", "2", "--frames", "100"}));
  std::string line = host.expect("hosting on port ");
  ASSERT_FALSE(line.empty());
  const std::string at = "127.0.0.1:" + line.substr(line.rfind(' ') + 1);
  Child a("client"), stall("stalling client");
  ASSERT_TRUE(a.start({tool, "--net-dialog", "join:1", "--net-hosts", at, "--frames", "100"}));
  EXPECT_EQ(a.expect("numbered ", 15000), "numbered 1");
  ASSERT_TRUE(stall.start({tool, "--net-dialog", "join:1", "--net-hosts", at, "--stall"}));
  EXPECT_EQ(stall.expect("numbered ", 15000), "numbered 2");
  EXPECT_FALSE(stall.expect("stalling", 15000).empty());
  const uint64_t waited = qxtest::nowMs();
  // The barrier holds for the keep-alive time (10 s), not for ever.
  EXPECT_FALSE(host.expect("racing", 30000).empty());
  EXPECT_GE(qxtest::nowMs() - waited, 9000u);
  EXPECT_EQ(host.expect("notice "), "notice 102 player 2");
  EXPECT_FALSE(a.expect("racing", 15000).empty());
  EXPECT_EQ(a.expect("notice ", 15000), "notice 102 player 2");
  EXPECT_EQ(host.expect("car 1 x", 15000), "car 1 x 110.00");
  EXPECT_EQ(a.expect("car 1 x", 15000), "car 1 x 100.00");
  EXPECT_EQ(host.finish(15000), 0);
  EXPECT_EQ(a.finish(15000), 0);
  EXPECT_FALSE(stall.expect("the host has gone", 20000).empty());
  EXPECT_EQ(stall.finish(15000), 0);
}

// Clients that say their car finished when no race could have given it: in no time, later than
// the race so far (a billion seconds, the largest times), or after lowering their race time on
// the host first (a racing state with race time 0 in the claim's frame; a second out without a
// place at race time 0). The host keeps each such car's finish as it knows it (none; the quit at
// the host's time) and logs the drop; an honest finish beside them is taken, and the clients get
// the host's word. (The client whose quit the host took says the host's word back: its claim
// after it never goes out.)
TEST(NetPeer, TheHostIgnoresAFinishNoRaceCouldHaveGiven) {
  const char* bin = std::getenv("QX_BIN_DIR");
  std::string dir = (bin && *bin) ? bin : QX_BIN_DIR_BUILT;
  std::string tool = dir + "/netpeer";
  struct Claim {
    const char* name;
    std::vector<std::string> args;
  } claims[] = {
      {"honest", {"--finish-claim", "5"}},
      {"no time", {"--finish-claim", "0"}},
      {"a billion seconds", {"--finish-claim", "1e9"}},
      {"the largest times", {"--finish-claim", "1e300"}},
      {"racing at 0 first", {"--finish-claim", "1", "--finish-trick", "racing"}},
      {"out at 0 first", {"--finish-claim", "1", "--finish-trick", "quit"}},
  };
  const int n = int(sizeof claims / sizeof claims[0]);
  Child host("host");
  ASSERT_TRUE(host.start({tool, "--net-dialog", "host:Race", "--net-port", "0", "--players", std::to_string(n),
                          "--frames", "400"}));
  std::string line = host.expect("hosting on port ");
  ASSERT_FALSE(line.empty());
  const std::string at = "127.0.0.1:" + line.substr(line.rfind(' ') + 1);
  std::vector<std::unique_ptr<Child>> clients;
  for (const Claim& c : claims) {
    clients.push_back(std::make_unique<Child>(c.name));
    std::vector<std::string> args = {tool, "--net-dialog", "join:1", "--net-hosts", at, "--frames", "400"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(clients.back()->start(args)) << c.name;
    clients.back()->expect("joined");
  }
  // The host's lines up to its tally, in whatever order the claims came; entry p + 1 is claims[p]'s.
  std::vector<std::string> said;
  for (std::string l = host.expect("", 30000); !l.empty() && l.rfind("drops ", 0) != 0; l = host.expect("", 30000))
    said.push_back(l);
  auto saidLine = [&](const std::string& start) {
    for (const std::string& l : said)
      if (l.rfind(start, 0) == 0) return l;
    return std::string();
  };
  // The lines name each player as the lobby does: its slot, and the name its car came with.
  for (int p = 1; p < n - 1; ++p)
    EXPECT_FALSE(saidLine("Network: dropped an impossible finish from player " + std::to_string(p + 1) +
                          " \"CLIENT\"")
                     .empty())
        << claims[p].name;
  EXPECT_EQ(saidLine("finish 1 "), "finish 1 place 1 time 5.00");
  for (int p = 2; p <= 5; ++p) EXPECT_EQ(saidLine("finish " + std::to_string(p) + " "), "") << claims[p - 1].name;
  const std::string quit = saidLine("finish 6 ");
  EXPECT_EQ(quit.rfind("finish 6 place 0 time 4.", 0), 0u) << "the quit at the host's time: " << quit;
  EXPECT_EQ(host.finish(15000), 0);
  // The honest client sees only its own finish; a cheat the host's word on its claim (not placed)
  // and the honest finish.
  Child& honest = *clients[0];
  EXPECT_EQ(honest.expect("finish ", 30000), "finish 0 place 1 time 5.00");
  EXPECT_EQ(honest.expect("drops "), "drops 0");
  Child& cheat = *clients[1];
  EXPECT_EQ(cheat.expect("finish 0 place", 30000), "finish 0 place 0 time 0.00");
  EXPECT_EQ(cheat.expect("finish 1 place"), "finish 1 place 1 time 5.00");
  for (auto& c : clients) EXPECT_EQ(c->finish(15000), 0);
}

// A client stopped past the keep-alive time is dropped by the host, which goes on; once it runs
// again it says that the host dropped it, not that the host left.
TEST(NetPeer, AClientStoppedPastTheKeepAliveIsToldTheHostDroppedIt) {
  const char* bin = std::getenv("QX_BIN_DIR");
  std::string dir = (bin && *bin) ? bin : QX_BIN_DIR_BUILT;
  std::string tool = dir + "/netpeer";
  qxtest::TempDir scratch;
  Child host("host"), client("client");
  ASSERT_TRUE(host.start({tool, "--net-dialog", "host:Race", "--net-port", "0", "--frames", "3000", "--timeout", "60"}));
  std::string line = host.expect("hosting on port ");
  ASSERT_FALSE(line.empty());
  const std::string at = "127.0.0.1:" + line.substr(line.rfind(' ') + 1);
  client.errorsTo(scratch.file("client.txt"));
  ASSERT_TRUE(client.start({tool, "--net-dialog", "join:1", "--net-hosts", at, "--frames", "3000", "--timeout", "60"}));
  ASSERT_FALSE(client.expect("racing", 15000).empty());
  client.signal(SIGSTOP);
  ::poll(nullptr, 0, int(kDpKeepAliveTimeoutMs + 1500));
  EXPECT_FALSE(host.expect("notice 102 player 1", 5000).empty()) << "the host puts the silent player out";
  client.signal(SIGCONT);
  EXPECT_FALSE(client.expect("Network: the host dropped this machine", 10000).empty());
  EXPECT_FALSE(client.expect("notice 100", 5000).empty());
  EXPECT_EQ(client.finish(15000), 0);
  const std::string err = scratch.read("client.txt");
  EXPECT_NE(err.find("dplay: the host dropped this machine, which had sent nothing for "), std::string::npos) << err;
  EXPECT_TRUE(host.running()) << "the host goes on";
}

}  // namespace
