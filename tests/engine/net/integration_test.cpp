// A host and two clients as separate processes (the demo tool, scripted) on 127.0.0.1.
#include "tests/support/child_process.h"

namespace {

using qxtest::Child;

TEST(NetIntegration, HostAndTwoClients) {
  // The tools are built next to the tests.
  const char* bin = std::getenv("QX_BIN_DIR");
  std::string dir = (bin && *bin) ? bin : QX_BIN_DIR_BUILT;
  std::string demo = dir + "/demo-net";
  ASSERT_EQ(::access(demo.c_str(), X_OK), 0) << demo;

  Child host("host");
  ASSERT_TRUE(host.start({demo, "--net-dialog", "host:Integration", "--net-port", "0"}));
  std::string line = host.expect("hosting on port ");
  ASSERT_FALSE(line.empty());
  std::string port = line.substr(line.rfind(' ') + 1);
  ASSERT_NE(std::atoi(port.c_str()), 0);
  std::vector<std::string> joinArgs = {demo, "--net-dialog", "join:1", "--net-hosts", "127.0.0.1:" + port};

  Child a("client a");
  ASSERT_TRUE(a.start(joinArgs));
  a.expect("joined");
  a.expect("player 0 joined");  // the host
  host.expect("player 0 joined");

  Child b("client b");
  ASSERT_TRUE(b.start(joinArgs));
  b.expect("joined");
  b.expect("player 1 joined");  // the host and client a
  host.expect("player 1 joined");
  a.expect("player 1 joined");

  // Host to everyone, and a client to everyone through the host.
  host.say("hello from host");
  a.expect("player 0: hello from host");
  b.expect("player 0: hello from host");
  a.say("hi from a");
  host.expect("player 0: hi from a");
  b.expect(": hi from a");
  a.say("\x1b[2Jcleared?");
  EXPECT_EQ(host.expect("[2Jcleared"), "player 0: ?[2Jcleared?") << "no control codes from a peer";

  // A client leaves: its entry is no longer present anywhere.
  b.say("/quit");
  b.expect("left");
  EXPECT_EQ(b.finish(), 0);
  host.expect("player 1 left");
  a.expect("left");
  host.say("/players");
  EXPECT_EQ(host.expect("players:"), "players: 0");

  // The host leaves: the session is lost on the remaining client, which stops by itself.
  host.say("/quit");
  EXPECT_EQ(host.finish(), 0);
  a.expect("session lost");
  EXPECT_EQ(a.finish(), 0);
}

}  // namespace
