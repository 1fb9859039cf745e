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
  EXPECT_EQ(a.expect("session lost"), "session lost: the host has left");
  EXPECT_EQ(a.finish(), 0);
}

}  // namespace

namespace {

std::string demoNet() {
  const char* bin = std::getenv("QX_BIN_DIR");
  return std::string((bin && *bin) ? bin : QX_BIN_DIR_BUILT) + "/demo-net";
}

// A host and one client joined; the host's port in *port.
void hostAndClient(Child& host, Child& client, std::string* port) {
  ASSERT_TRUE(host.start({demoNet(), "--net-dialog", "host:Paste", "--net-port", "0"}));
  const std::string line = host.expect("hosting on port ");
  ASSERT_FALSE(line.empty());
  *port = line.substr(line.rfind(' ') + 1);
  ASSERT_TRUE(client.start({demoNet(), "--net-dialog", "join:1", "--net-hosts", "127.0.0.1:" + *port}));
  client.expect("player 0 joined");
  host.expect("player 0 joined");
}

}  // namespace

// Five thousand lines pasted at once go out at a pace the host takes: every one arrives, in order,
// and nobody is dropped.
TEST(NetIntegration, APastedHeapOfLinesArrivesWhole) {
  Child host("host"), client("client");
  std::string port;
  hostAndClient(host, client, &port);
  std::string paste;
  for (int i = 1; i < 5000; ++i) paste += "line " + std::to_string(i) + "\n";
  paste += "line 5000";
  client.say(paste);
  for (int i = 1; i <= 5000; i += 499) EXPECT_NE(host.expect("player 0: line " + std::to_string(i), 30000), "") << i;
  EXPECT_EQ(host.expect("player 0: line 5000", 30000), "player 0: line 5000");
  client.say("/quit");
  client.expect("left", 30000);
  EXPECT_EQ(client.finish(), 0);
  host.expect("player 0 left");
  // Every line, each once.
  size_t lines = 0;
  for (size_t at = host.transcript().find("player 0: line "); at != std::string::npos;
       at = host.transcript().find("player 0: line ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 5000u);
  EXPECT_EQ(client.transcript().find("session lost"), std::string::npos) << client.transcript();
  host.say("/quit");
  EXPECT_EQ(host.finish(), 0);
}

// A client the host drops (stopped past the keep-alive time) says why once it runs again.
TEST(NetIntegration, ADroppedClientSaysWhy) {
  Child host("host"), client("client");
  std::string port;
  hostAndClient(host, client, &port);
  client.signal(SIGSTOP);
  EXPECT_EQ(host.expect("player 0 left", 20000), "player 0 left");
  client.signal(SIGCONT);
  EXPECT_EQ(client.expect("session lost", 10000), "session lost: the host dropped this machine: it had gone silent for too long");
  EXPECT_EQ(client.finish(), 0);
  host.say("/quit");
  EXPECT_EQ(host.finish(), 0);
}

// Lines typed just before the client leaves all show on the host, in order, before its departure:
// pasted with "/quit" behind them, or given by a piped input whose last line has no newline.
TEST(NetIntegration, LinesTypedJustBeforeLeavingAllArrive) {
  struct Case {
    const char* name;
    int lines;
    bool quit;  // "/quit" after them, else the end of input
  };
  for (const Case& k : {Case{"20 lines, then /quit", 20, true}, Case{"5000 lines, then /quit", 5000, true},
                        Case{"3 lines, the last without a newline, then the end of input", 3, false}}) {
    SCOPED_TRACE(k.name);
    Child host("host"), client("client");
    std::string port;
    hostAndClient(host, client, &port);
    std::string paste;
    for (int i = 1; i <= k.lines; ++i) paste += "line " + std::to_string(i) + (i < k.lines || k.quit ? "\n" : "");
    if (k.quit) paste += "/quit\n";
    client.write(paste);
    if (!k.quit) client.closeInput();
    // The host's output is read as it comes (a host blocked on a full pipe would lose messages).
    EXPECT_EQ(host.expect("player 0 left", 30000), "player 0 left");
    EXPECT_EQ(client.expect("left", 30000), "left");
    EXPECT_EQ(client.finish(), 0);
    // Every line once, in order, and all of them before the departure.
    const std::string& shown = host.transcript();
    size_t at = 0;
    int seen = 0;
    for (int i = 1; i <= k.lines; ++i) {
      const size_t next = shown.find("player 0: line " + std::to_string(i) + "\n", at);
      if (next == std::string::npos) break;
      at = next + 1;
      ++seen;
    }
    EXPECT_EQ(seen, k.lines) << shown.substr(at > 200 ? at - 200 : 0, 400);
    EXPECT_LT(at, shown.find("player 0 left"));
    EXPECT_EQ(shown.find("receive error"), std::string::npos);
    host.say("/quit");
    EXPECT_EQ(host.finish(), 0);
  }
}
