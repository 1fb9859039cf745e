// Network games of the game program, each machine a process of its own on 127.0.0.1 with the real
// clock: the lobby seen from the host and from a client, clients whose host is gone from the
// lobby, a time trial of three machines to the track results and back to the menus, a player lost
// mid-race, a hostile peer in the lobby and the race, players who leave the lobby, and a race run
// again. The test takes the session's port before any machine starts, so that all start at once.
//
// Every machine walks the menus with a timed script; the menus start on the network path because
// each machine's race-setup file names the items of the pages after the main one (NETWORK GAME,
// TIME TRIAL). What depends on the other machines waits for the test's word (the script's "wait"
// for a file the test writes once it saw the others ready): a busy machine only makes the runs
// slower.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "datakit/palette.h"
#include "datakit/setup.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_tree.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

using qxtest::Child;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(slurp(path));
  for (std::string s; std::getline(in, s);) out.push_back(s);
  return out;
}

// Waits until the file holds a line containing `needle`.
bool waitForLine(const std::string& path, const std::string& needle, int ms) {
  const uint64_t end = qxtest::nowMs() + uint64_t(ms);
  do {
    if (slurp(path).find(needle) != std::string::npos) return true;
    ::poll(nullptr, 0, 100);
  } while (qxtest::nowMs() < end);
  return false;
}

// The pictures are the game's own PNGs: 8-bit RGB, filter 0, stored deflate blocks.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The pixels in the rectangle [x0, x1) x [y0, y1) whose colour is one of `ink` as the screen's
  // RGB565 holds it: the text drawn there, without the 3D backdrop or the panel behind it (the
  // filtered backdrop has colours near the ink's, never many of them on the ink's 565 value).
  std::vector<int> text(int x0, int y0, int x1, int y1, const std::vector<uint32_t>& ink) const {
    std::vector<int> out;
    for (int y = y0; y < y1 && y < height; ++y)
      for (int x = x0; x < x1 && x < width; ++x)
        if (std::any_of(ink.begin(), ink.end(), [&](uint32_t c) {
              return (c >> 19) == (at(x, y, 0) >> 3u) && (c >> 10 & 63) == (at(x, y, 1) >> 2u) &&
                     (c >> 3 & 31) == (at(x, y, 2) >> 3u);
            }))
          out.push_back(y * width + x);
    return out;
  }
  uint8_t at(int x, int y, int c) const { return rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)]; }
};

uint32_t be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}

Picture readPicture(const std::string& path) {
  Picture p;
  const std::string b = slurp(path);
  if (b.size() < 8 || b.compare(1, 3, "PNG") != 0) return p;
  std::string z;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t n = be32(b, at);
    const std::string type = b.substr(at + 4, 4);
    if (at + 12 + n > b.size()) return Picture{};
    if (type == "IHDR") {
      p.width = int(be32(b, at + 8));
      p.height = int(be32(b, at + 12));
    } else if (type == "IDAT") {
      z += b.substr(at + 8, n);
    }
    at += 12 + n;
  }
  std::string raw;
  for (size_t at = 2; at + 5 <= z.size();) {
    const bool last = z[at] & 1;
    const size_t n = uint8_t(z[at + 1]) | size_t(uint8_t(z[at + 2])) << 8;
    raw += z.substr(at + 5, n);
    at += 5 + n;
    if (last) break;
  }
  const size_t row = size_t(p.width) * 3 + 1;
  if (p.width <= 0 || raw.size() != row * size_t(p.height)) return Picture{};
  for (int y = 0; y < p.height; ++y) p.rgb.insert(p.rgb.end(), raw.begin() + long(row * y + 1), raw.begin() + long(row * (y + 1)));
  return p;
}

// A key held 400 ms: the menus see a press only across a frame, and a machine shared with other
// runs may not get to a frame for a while (the menus act on the press, not on the hold).
std::string press(int ms, const char* key) {
  return std::to_string(ms) + " key " + key + " down\n" + std::to_string(ms + 400) + " key " + key + " up\n";
}
constexpr const char* kEnter = "0x1C";
constexpr const char* kLeft = "0xCB";
constexpr const char* kDown = "0xD0";
constexpr const char* kNo = "0x31";
constexpr const char* kUp = "0xC8";

std::string at(int ms, const std::string& event) { return std::to_string(ms) + " " + event + "\n"; }
// Holds the script at `ms` until the test says `word`; the times after it count from then.
std::string waitFor(int ms, const std::string& word) { return at(ms, "wait " + word); }
// From the start to the network dialog: a Left a second from 1.5 s to 5.5 s ends the intro, and
// the credits after it, whenever the start-up's loading let them begin (it takes a fraction of a
// second; on the main page a Left does nothing); Down to MULTI PLAYER (the main page always starts
// on its first item), Enter, and Enter on NETWORK GAME at `enterMs`, 8.5 s unless told. `onPage`
// comes between the last two, timed from 8 s on (the wait for the host's session; a picture of the
// page once its wipe is over, a second after the Enter before it).
std::string toDialog(const std::string& onPage = "", int enterMs = 8500) {
  std::string s;
  for (int ms = 1500; ms <= 5500; ms += 1000) s += press(ms, kLeft);
  return s + press(6500, kDown) + press(7500, kEnter) + onPage + press(enterMs, kEnter);
}
// A host goes on through TIME TRIAL and the car page to the track page; Enter there at 12.5 s opens
// the lobby.
// (The dialog blocks the program while it runs, half a second on an idle machine; a busy machine's
// search can take longer, so the next key waits well after it.)
std::string hostToTrackPage() { return toDialog() + press(10000, kEnter) + press(11000, kEnter); }
std::string hostToLobby() { return hostToTrackPage() + press(12500, kEnter); }
// A client goes from the dialog through the car page into the lobby. Its script starts with the
// host's and holds on the NETWORK GAME item until the test says `word` (the host's session is
// open, or what the test waits for has come).
std::string clientToLobby(const std::string& word) { return toDialog(waitFor(8000, word)) + press(11000, kEnter); }
// Back on the main page from `fromMs` on (on its first item): Up to QUIT (the items wrap round),
// Enter, Up to YES (the question opens on NO), Enter, 0.7 s apart: the program ends through its
// own shut-down.
std::string quitFromMenus(int fromMs) {
  return press(fromMs, kUp) + press(fromMs + 700, kEnter) + press(fromMs + 1400, kUp) + press(fromMs + 2100, kEnter);
}

// A results row as every machine draws it: place, name, time.
using Row = std::tuple<int, std::string, std::string>;

// The lobby's status line: the rows and columns its texts take.
constexpr int kStatusX0 = 200, kStatusY0 = 174, kStatusX1 = 440, kStatusY1 = 198;
// A text too wide for one row takes the row above too.
constexpr int kNoticeY0 = 150;
// The rows a menu page's items take (between the same columns).
constexpr int kItemsY0 = 150, kItemsY1 = 270;
// The colours of the menu fonts' fills and lower halves (every palette shares them), from the
// tree's menu palette.
std::vector<uint32_t> menuFontInk(const std::string& menuCol) {
  const std::string col = slurp(menuCol);
  std::vector<uint32_t> ink;
  if (col.size() != 8 + 768) return ink;
  for (int i = datakit::kPalFontRole[0]; i < datakit::kPalFontShadow; ++i)
    ink.push_back(uint32_t(uint8_t(col[8 + 3 * i])) << 16 | uint32_t(uint8_t(col[9 + 3 * i])) << 8 |
                  uint8_t(col[10 + 3 * i]));
  return ink;
}

class NetLobbyRun : public ::testing::Test {
 protected:
  qxtest::TempDir root;
  // What the machines inherit: the leak check's suppressions (the file is written by SetUp), and
  // SDL kept off real devices.
  qxtest::EnvVar lsan{"LSAN_OPTIONS", ("suppressions=" + root.file(".lsan")).c_str()};
  qxtest::EnvVar video{"SDL_VIDEODRIVER", "dummy"}, audio{"SDL_AUDIODRIVER", "dummy"};
  std::string bin = qxtest::binDir();
  std::string base;  // the demo tree each machine copies

  void SetUp() override {
    base = qxtest::demoTree();
    ASSERT_FALSE(base.empty());
    root.write(".lsan", "leak:libdbus-1.so\n");
  }

  // QX_KEEP=DIR keeps a failed run's folders there (logs, traces, pictures) for a look.
  void TearDown() override {
    if (portHolder >= 0) ::close(portHolder);
    if (const char* keep = std::getenv("QX_KEEP"); keep && HasFailure())
      std::filesystem::copy(root.path(), keep, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }

  // A machine: its own copy of the data tree, a race-setup file with its player's name and the
  // network path's items, and its script.
  void machine(const std::string& dir, const std::string& player, const std::string& script) {
    std::filesystem::copy(base, root.file(dir), std::filesystem::copy_options::recursive);
    datakit::SetupFile f;
    f.gridName[0] = player;
    f.ghostCar = 0;
    f.cdMusic = 0;
    f.pageItem[2] = 1;  // NETWORK GAME
    f.pageItem[3] = 2;  // TIME TRIAL
    root.write(dir + "/skd_win.mvl", datakit::writeSetup(f));
    root.write(dir + "/script.txt", script);
  }

  // realClock false leaves a headless machine on its virtual clock until it is in a session.
  void start(Child& c, const std::string& dir, const std::vector<std::string>& extra, bool realClock = true) {
    c.inFolder(root.file(dir));
    c.errorsTo(root.file(dir + "/stderr.txt"));
    // No pixels but those of the pictures taken: the machines keep the real clock on a busy host.
    std::vector<std::string> args = {bin + "/skidora", "--headless", "--no-raster", "--frames", "0", "--script",
                                     "script.txt", "--race-trace", "trace.txt"};
    if (realClock) args.push_back("--real-clock");
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(c.start(args)) << dir;
  }

  // The port of the host's session, known before any machine starts so that all of them start at
  // once: a socket of the test's keeps it bound (shared, never listening) while the test runs, so
  // that no other run takes it, and the host's listening socket shares it.
  int sessionPort() {
    if (portHolder >= 0) return heldPort;
    portHolder = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(portHolder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(portHolder, reinterpret_cast<sockaddr*>(&a), n) != 0 ||
        ::getsockname(portHolder, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return 0;
    return heldPort = ntohs(a.sin_port);
  }
  int portHolder = -1, heldPort = 0;

  // The host's arguments and its session's address for the clients, on that port.
  std::vector<std::string> hostArgs(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--net-dialog", "host:A", "--net-port", std::to_string(sessionPort())};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  std::string address() { return "127.0.0.1:" + std::to_string(sessionPort()); }
  // Once the host's network provider says it hosts the session there.
  bool hosting(Child& host) {
    return !host.expect("dplay: hosting a session on port " + std::to_string(sessionPort()), 90000).empty();
  }

  std::string log(const std::string& dir) { return slurp(root.file(dir + "/Default.fil")); }
  std::vector<int> statusText(const Picture& p) {
    if (ink.empty()) ink = menuFontInk(base + "/marvolin/data/menu.col");
    return p.text(kStatusX0, kStatusY0, kStatusX1, kStatusY1, ink);
  }
  std::vector<uint32_t> ink;
  bool waitForFile(const std::string& rel, int ms) {
    for (const uint64_t end = qxtest::nowMs() + uint64_t(ms); !root.exists(rel); ::poll(nullptr, 0, 100))
      if (qxtest::nowMs() >= end) return false;
    return true;
  }
  // Lets a machine's script past its "wait word".
  void say(const std::string& dir, const std::string& word) { root.write(dir + "/" + word, ""); }
  Picture picture(const std::string& dir, const std::string& name) { return readPicture(root.file(dir + "/" + name)); }

  // A clean end: status 0, no error line in the log, nothing from the sanitizers; a program left
  // through the menus' QUIT has its shut-down line (a closed window ends without the game's).
  void expectCleanEnd(Child& c, const std::string& dir, int ms, bool quitByMenu) {
    EXPECT_EQ(c.finish(ms), 0) << dir;
    const std::string l = log(dir);
    if (quitByMenu) {
      EXPECT_NE(l.find("has been shutdown normaly"), std::string::npos) << dir << ":\n" << l;
    }
    EXPECT_EQ(l.find("Error"), std::string::npos) << dir << ":\n" << l;
    const std::string err = slurp(root.file(dir + "/stderr.txt"));
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << dir << ":\n" << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << dir << ":\n" << err;
  }

  // The distinct track-results rows a machine drew.
  std::set<Row> trackRows(const std::string& dir) {
    std::set<Row> rows;
    for (const std::string& l : linesOf(root.file(dir + "/trace.txt"))) {
      std::istringstream in(l);
      std::string word, name, time;
      int state = -1, place = 0, car = 0;
      in >> word >> state >> place >> car >> name >> time;
      if (word == "results" && state == 1) rows.insert({place, name, time});
    }
    return rows;
  }
  std::vector<std::string> traceLines(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : linesOf(root.file(dir + "/trace.txt")))
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

TEST_F(NetLobbyRun, TheHostWaitsInTheLobbyUntilAPlayerJoins) {
  machine("host", "HST",
          hostToLobby() + waitFor(13000, "alone") + at(15000, "shot waiting.png") + waitFor(15500, "joined") +
              at(16500, "shot ready.png") + at(17500, "close"));
  machine("client", "CLA",
          clientToLobby("join") + waitFor(11500, "numbered") + at(12500, "shot lobby.png") + at(16500, "close"));
  Child host("host"), client("client");
  start(host, "host", hostArgs());
  start(client, "client", {"--net-dialog", "join:1", "--net-hosts", address()});
  // The client joins only once the host's lobby has been shown alone (two seconds after it opened:
  // its page's wipe is over).
  ASSERT_TRUE(waitForLine(root.file("host/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 90000)) << log("host");
  say("host", "alone");
  ASSERT_TRUE(waitForFile("host/waiting.png", 90000));
  say("client", "join");
  // Numbered by the host, which lists the player: both pictures, the host closes, then the client.
  ASSERT_TRUE(waitForLine(root.file("client/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 90000)) << log("client");
  ASSERT_TRUE(waitForLine(root.file("host/Default.fil"), "Lobby: APPUYEZ SUR ENTREE", 90000)) << log("host");
  say("host", "joined");
  say("client", "numbered");
  expectCleanEnd(host, "host", 120000, false);
  expectCleanEnd(client, "client", 120000, false);

  // The host: alone, then with a player; the client: numbered, it waits for the host's start.
  const std::string h = log("host"), c = log("client");
  const size_t waiting = h.find("Lobby: ATTENTE DES JOUEURS"), ready = h.find("Lobby: APPUYEZ SUR ENTREE");
  ASSERT_NE(ready, std::string::npos) << h;
  EXPECT_LT(waiting, ready);
  EXPECT_NE(c.find("Lobby: ATTENTE DES JOUEURS"), std::string::npos) << c;
  const Picture alone = picture("host", "waiting.png"), joined = picture("host", "ready.png"),
                numbered = picture("client", "lobby.png");
  ASSERT_EQ(alone.width, 640);
  ASSERT_EQ(joined.width, 640);
  ASSERT_EQ(numbered.width, 640);
  // The same text drawn by two machines is the same picture; another text is not.
  EXPECT_GT(statusText(alone).size(), 500u);
  EXPECT_EQ(statusText(alone), statusText(numbered));
  EXPECT_NE(statusText(alone), statusText(joined));
}

TEST_F(NetLobbyRun, AClientInTheLobbyConnectsUntilTheHostOpensItsLobby) {
  // The host stays on the track page long after the client reached its lobby.
  machine("host", "HST",
          hostToTrackPage() + waitFor(11500, "open") + press(12000, kEnter) + waitFor(12500, "shoot") +
              at(13500, "shot ready.png") + at(14500, "close"));
  machine("client", "CLA",
          clientToLobby("hosted") + waitFor(11500, "shoot") + at(12500, "shot connecting.png") +
              waitFor(13000, "leave") + at(13500, "close"));
  Child host("host"), client("client");
  start(host, "host", hostArgs());
  start(client, "client", {"--net-dialog", "join:1", "--net-hosts", address()});
  ASSERT_TRUE(hosting(host));
  say("client", "hosted");
  // The client's picture while it connects; then the host opens its lobby and lists it.
  ASSERT_TRUE(waitForLine(root.file("client/Default.fil"), "Lobby: CONNEXION CLIENT...", 90000)) << log("client");
  say("client", "shoot");
  ASSERT_TRUE(waitForFile("client/connecting.png", 90000));
  say("host", "open");
  ASSERT_TRUE(waitForLine(root.file("client/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 90000)) << log("client");
  ASSERT_TRUE(waitForLine(root.file("host/Default.fil"), "Lobby: APPUYEZ SUR ENTREE", 90000)) << log("host");
  say("host", "shoot");
  expectCleanEnd(host, "host", 120000, false);
  say("client", "leave");
  expectCleanEnd(client, "client", 120000, false);

  const std::string h = log("host"), c = log("client");
  EXPECT_NE(h.find("Lobby: APPUYEZ SUR ENTREE"), std::string::npos) << h;
  // The table is refreshed a few frames into the lobby: the host's line ends on the player.
  EXPECT_EQ(h.rfind("Lobby: "), h.find("Lobby: APPUYEZ SUR ENTREE")) << h;
  const size_t connecting = c.find("Lobby: CONNEXION CLIENT..."), numbered = c.find("Lobby: ATTENTE DES JOUEURS");
  ASSERT_NE(connecting, std::string::npos) << c;
  ASSERT_NE(numbered, std::string::npos) << c;
  EXPECT_LT(connecting, numbered);
  const Picture ready = picture("host", "ready.png"), waiting = picture("client", "connecting.png");
  ASSERT_EQ(ready.width, 640);
  ASSERT_EQ(waiting.width, 640);
  EXPECT_GT(statusText(waiting).size(), 500u);
  EXPECT_NE(statusText(ready), statusText(waiting));
}

// Clients in the lobby whose host is gone: one stopped past the keep-alive time, which the host
// drops, and one whose host is killed. Each notices within the keep-alive time: the host's quit (or
// that the host dropped it) on its status line and in its trace, a line on its terminal and in its
// log, then it is back on its NETWORK GAME page.
TEST_F(NetLobbyRun, AClientWhoseHostIsGoneSaysSoAndGoesBackToTheNetworkGamePage) {
  machine("host", "HST", hostToLobby() + waitFor(13000, "never"));
  Child host("host"), a("client a"), b("client b");
  start(host, "host", hostArgs());
  // Each client takes a picture of its NETWORK GAME page, joins at the test's word, and once it has
  // said the host is gone takes a picture of the notice, then of the page it went back to.
  auto script = [](const char* word) {
    return toDialog(waitFor(8000, word) + at(9000, "shot page.png"), 9500) + press(12000, kEnter) +
           waitFor(12500, "lost") + at(12600, "shot lost.png") + at(17000, "shot back.png") + waitFor(17500, "end") +
           at(18000, "close");
  };
  machine("a", "CLA", script("hosted"));
  machine("b", "CLB", script("join"));
  start(a, "a", {"--net-dialog", "join:1", "--net-hosts", address()});
  start(b, "b", {"--net-dialog", "join:1", "--net-hosts", address()});
  ASSERT_TRUE(hosting(host));
  say("a", "hosted");
  const std::string hostLog = root.file("host/Default.fil");
  ASSERT_TRUE(waitForLine(root.file("a/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 90000)) << log("a");
  ASSERT_TRUE(waitForLine(hostLog, "Lobby: APPUYEZ SUR ENTREE", 90000)) << log("host");
  auto count = [&](const std::string& needle) {
    const std::string l = log("host");
    int n = 0;
    for (size_t at = l.find(needle); at != std::string::npos; at = l.find(needle, at + 1)) ++n;
    return n;
  };
  // a stops; the host drops it after the keep-alive time and waits for players again.
  a.signal(SIGSTOP);
  for (const uint64_t end = qxtest::nowMs() + 60000; count("Lobby: ATTENTE DES JOUEURS") < 2 && qxtest::nowMs() < end;)
    ::poll(nullptr, 0, 100);
  a.signal(SIGCONT);
  ASSERT_EQ(count("Lobby: ATTENTE DES JOUEURS"), 2) << log("host");
  uint64_t from = qxtest::nowMs();
  ASSERT_TRUE(waitForLine(root.file("a/Default.fil"), "Lobby: L'HOTE A DgCONNECTg CETTE MACHINE", 10000)) << log("a");
  const uint64_t noticedDrop = qxtest::nowMs() - from;
  say("a", "lost");
  say("b", "join");
  ASSERT_TRUE(waitForLine(root.file("b/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 90000)) << log("b");
  for (const uint64_t end = qxtest::nowMs() + 60000; count("Lobby: APPUYEZ SUR ENTREE") < 2 && qxtest::nowMs() < end;)
    ::poll(nullptr, 0, 100);
  ASSERT_EQ(count("Lobby: APPUYEZ SUR ENTREE"), 2) << log("host");
  // b's host is killed.
  from = qxtest::nowMs();
  host.killNow();
  ASSERT_TRUE(waitForLine(root.file("b/Default.fil"), "Lobby: LE CLIENT A QUITTE LA PARTIE", 10000)) << log("b");
  const uint64_t noticedQuit = qxtest::nowMs() - from;
  say("b", "lost");
  ASSERT_TRUE(waitForFile("a/back.png", 90000));
  ASSERT_TRUE(waitForFile("b/back.png", 90000));
  say("a", "end");
  say("b", "end");
  expectCleanEnd(a, "a", 60000, false);
  expectCleanEnd(b, "b", 60000, false);
  // Both within the keep-alive time (10 s): the drop once a runs again, the kill at once.
  EXPECT_LT(noticedDrop, 10000u);
  EXPECT_LT(noticedQuit, 10000u);

  // One line on the terminal and in the log each, and the notice in the trace.
  auto lines = [&](const std::string& path, const std::string& start) {
    int n = 0;
    for (const std::string& l : linesOf(path)) n += l.rfind(start, 0) == 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(lines(root.file("a/stderr.txt"), "dplay: the host dropped this machine, which had sent nothing for "), 1)
      << slurp(root.file("a/stderr.txt"));
  EXPECT_EQ(lines(root.file("a/stderr.txt"), "Network: "), 0) << slurp(root.file("a/stderr.txt"));
  EXPECT_EQ(lines(root.file("a/Default.fil"), "Network: the host dropped this machine: it had gone silent for too long"), 1)
      << log("a");
  EXPECT_EQ(lines(root.file("a/Default.fil"), "Network: "), 1) << log("a");
  EXPECT_EQ(lines(root.file("b/stderr.txt"), "Network: the host has left the game"), 1) << slurp(root.file("b/stderr.txt"));
  EXPECT_EQ(lines(root.file("b/stderr.txt"), "dplay: the host dropped"), 0) << slurp(root.file("b/stderr.txt"));
  EXPECT_EQ(lines(root.file("b/Default.fil"), "Network: the host has left the game"), 1) << log("b");
  EXPECT_EQ(lines(root.file("b/Default.fil"), "Network: "), 1) << log("b");
  EXPECT_EQ(traceLines("a", "notice "), std::vector<std::string>{"notice 100 0 L'HOTE A DgCONNECTg CETTE MACHINE"});
  EXPECT_EQ(traceLines("b", "notice "), std::vector<std::string>{"notice 100 0 LE CLIENT A QUITTE LA PARTIE"});
  // The two notices on the status line (the longer one on two rows); back on the page each
  // started from, the same items are drawn.
  if (ink.empty()) ink = menuFontInk(base + "/marvolin/data/menu.col");
  for (const char* dir : {"a", "b"}) {
    const Picture lost = picture(dir, "lost.png"), page = picture(dir, "page.png"), back = picture(dir, "back.png");
    ASSERT_EQ(lost.width, 640) << dir;
    ASSERT_EQ(page.width, 640) << dir;
    ASSERT_EQ(back.width, 640) << dir;
    EXPECT_GT(lost.text(kStatusX0, kNoticeY0, kStatusX1, kStatusY1, ink).size(), 500u) << dir;
    const std::vector<int> items = page.text(kStatusX0, kItemsY0, kStatusX1, kItemsY1, ink);
    EXPECT_GT(items.size(), 500u) << dir;
    EXPECT_EQ(back.text(kStatusX0, kItemsY0, kStatusX1, kItemsY1, ink), items) << dir;
  }
  EXPECT_NE(picture("a", "lost.png").text(kStatusX0, kNoticeY0, kStatusX1, kStatusY1, ink),
            picture("b", "lost.png").text(kStatusX0, kNoticeY0, kStatusX1, kStatusY1, ink));
}

// A time trial of three machines, all started at once. The clients join as soon as the session is
// open, while the host is still on its menu pages; the host starts the race once both are in their
// lobbies. Once every machine in the race shows its track results, each takes a picture of them;
// once all have, the host answers N; once a machine has left its results page (its trace stops),
// it goes out through its menus.
class NetRaceRun : public NetLobbyRun {
 protected:
  Child host{"host"}, a{"client a"}, b{"client b"};

  // A client's script: into the lobby once the test says `word`, a picture of its results and back
  // out through the menus.
  std::string clientScript(const std::string& word) {
    return clientToLobby(word) + waitFor(11500, "results") + at(12000, "shot results.png") + waitFor(12500, "menus") +
           quitFromMenus(14000);
  }
  void startClient(Child& c, const std::string& dir, const std::string& player, const char* finishAt,
                   const std::string& word = "hosted", bool realClock = true) {
    machine(dir, player, clientScript(word));
    start(c, dir, {"--net-dialog", "join:1", "--net-hosts", address(), "--finish-at", finishAt}, realClock);
  }
  // The host's script: the lobby, Enter, a picture of the results, N, and out through the menus.
  void startHost() {
    machine("host", "HST",
            hostToLobby() + waitFor(13000, "start") + press(13500, kEnter) + waitFor(14500, "results") +
                at(15000, "shot results.png") + waitFor(15500, "answer") + press(16000, kNo) +
                waitFor(16500, "menus") + quitFromMenus(18000));
    start(host, "host", hostArgs({"--finish-at", "4"}));
  }
  // Both clients at once (which of them joins first, and so has slot 1, is open).
  void run() {
    startHost();
    startClient(a, "a", "CLA", "4.5");
    startClient(b, "b", "CLB", "5");
    ASSERT_TRUE(hosting(host));
    say("a", "hosted");
    say("b", "hosted");
    // Both numbered by the host before its Enter.
    ASSERT_TRUE(waitForLine(root.file("a/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 60000)) << log("a");
    ASSERT_TRUE(waitForLine(root.file("b/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 60000)) << log("b");
    say("host", "start");
  }
  // Once each of `dirs` lists `rows` track results (or after the time limit), all take their
  // pictures and the host answers N once they have.
  void resultsShown(const std::vector<std::string>& dirs, size_t rows) {
    for (const uint64_t end = qxtest::nowMs() + 150000; qxtest::nowMs() < end; ::poll(nullptr, 0, 200)) {
      if (std::all_of(dirs.begin(), dirs.end(), [&](const std::string& d) { return trackRows(d).size() >= rows; }))
        break;
    }
    for (const std::string& d : dirs) say(d, "results");
    for (const std::string& d : dirs) EXPECT_TRUE(waitForFile(d + "/results.png", 60000)) << d;
    say("host", "answer");
    leftTheirPages(dirs);
  }
  // Each of `dirs` leaves its results page after the host's answer (its trace stops growing for a
  // second and a half): then the menus.
  void leftTheirPages(const std::vector<std::string>& dirs) {
    std::vector<std::string> left(dirs.begin(), dirs.end());
    std::vector<uintmax_t> size(left.size(), 0);
    std::vector<uint64_t> since(left.size(), qxtest::nowMs());
    for (const uint64_t end = qxtest::nowMs() + 150000; !left.empty() && qxtest::nowMs() < end; ::poll(nullptr, 0, 200)) {
      for (size_t i = 0; i < left.size();) {
        std::error_code ec;
        const uintmax_t now = std::filesystem::file_size(root.file(left[i] + "/trace.txt"), ec);
        if (now != size[i]) size[i] = now, since[i] = qxtest::nowMs();
        if (qxtest::nowMs() - since[i] >= 1500) {
          say(left[i], "menus");
          left.erase(left.begin() + long(i)), size.erase(size.begin() + long(i)), since.erase(since.begin() + long(i));
        } else {
          ++i;
        }
      }
    }
    for (const std::string& d : left) say(d, "menus");
  }

  // The race frames of a machine, and how many races it started (its frame count starts again).
  std::vector<std::string> frames(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& l : linesOf(root.file(dir + "/trace.txt")))
      if (!l.empty() && l[0] >= '0' && l[0] <= '9') out.push_back(l);
    return out;
  }
  int races(const std::string& dir) {
    int n = 0;
    long last = -1;
    for (const std::string& l : frames(dir)) {
      const long f = std::atol(l.c_str());
      n += f <= last || last < 0 ? 1 : 0;
      last = f;
    }
    return n;
  }
  // The track-results rows a machine drew in its k-th race (1, 2, ...).
  std::set<Row> rowsOfRace(const std::string& dir, int k) {
    std::set<Row> rows;
    int n = 0;
    long last = -1;
    for (const std::string& l : linesOf(root.file(dir + "/trace.txt"))) {
      if (!l.empty() && l[0] >= '0' && l[0] <= '9') {
        const long f = std::atol(l.c_str());
        n += f <= last || last < 0 ? 1 : 0;
        last = f;
        continue;
      }
      std::istringstream in(l);
      std::string word, name, time;
      int state = -1, place = 0, car = 0;
      in >> word >> state >> place >> car >> name >> time;
      if (n == k && word == "results" && state == 1) rows.insert({place, name, time});
    }
    return rows;
  }
  bool until(const std::function<bool()>& done) {
    for (const uint64_t end = qxtest::nowMs() + 150000; qxtest::nowMs() < end; ::poll(nullptr, 0, 200))
      if (done()) return true;
    return false;
  }
  // The host and client a: two cars on each machine in the first and the last race frame, the same
  // rows (each saw the other's car finish) in each of `n` races, and no car state for a car the
  // receiver lacks.
  void expectTwoCarsAndTheSameRows(int n) {
    for (const char* dir : {"host", "a"}) {
      const std::vector<std::string> f = frames(dir);
      ASSERT_FALSE(f.empty()) << dir;
      for (const std::string& l : {f.front(), f.back()}) {
        const std::string cars = l.substr(0, l.find("||"));
        EXPECT_EQ(std::count(cars.begin(), cars.end(), '|'), 2) << dir << ": " << l.substr(0, 80);
      }
    }
    const std::set<Row> expected = {{1, "HST", "4.00"}, {2, "CLA", "4.50"}};
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(rowsOfRace("host", k), expected) << k;
      EXPECT_EQ(rowsOfRace("a", k), expected) << k;
    }
    EXPECT_EQ(log("a").find("for a car not its own"), std::string::npos) << log("a");
    EXPECT_EQ(log("host").find("for a car not its own"), std::string::npos) << log("host");
  }
};


// All three finish with the same table; the host's N ends the session for the clients too.
TEST_F(NetRaceRun, ThreeMachinesFinishWithTheSameResultsAndTheHostsNoEndsAll) {
  run();
  ASSERT_FALSE(HasFatalFailure());
  resultsShown({"host", "a", "b"}, 3);
  expectCleanEnd(host, "host", 170000, true);
  expectCleanEnd(a, "a", 60000, true);
  expectCleanEnd(b, "b", 60000, true);
  const std::set<Row> expected = {{1, "HST", "4.00"}, {2, "CLA", "4.50"}, {3, "CLB", "5.00"}};
  EXPECT_EQ(trackRows("host"), expected);
  EXPECT_EQ(trackRows("a"), expected);
  EXPECT_EQ(trackRows("b"), expected);
  // The host's footer asks to race again; the clients wait for the host.
  EXPECT_EQ(traceLines("host", "footer "), std::vector<std::string>{"footer RECOMMENCER LE CIRCUIT? (O/N)"});
  EXPECT_EQ(traceLines("a", "footer "), std::vector<std::string>{"footer ECHEC DE CONNEXION"});
  EXPECT_EQ(traceLines("b", "footer "), std::vector<std::string>{"footer ECHEC DE CONNEXION"});
  // The host's N is the host's quit: the clients are told and leave too.
  for (const char* dir : {"a", "b"}) {
    const std::vector<std::string> n = traceLines(dir, "notice ");
    ASSERT_EQ(n.size(), 1u) << dir;
    EXPECT_EQ(n[0].rfind("notice 100 ", 0), 0u) << n[0];
    EXPECT_NE(n[0].find(" LE CLIENT A QUITTE LA PARTIE"), std::string::npos) << n[0];
  }
  const Picture h = picture("host", "results.png"), pa = picture("a", "results.png"), pb = picture("b", "results.png");
  ASSERT_EQ(h.width, 640);
  ASSERT_EQ(pa.width, 640);
  ASSERT_EQ(pb.width, 640);
  // The pages differ by their footers (the rows and footers themselves are the trace's lines).
  EXPECT_NE(slurp(root.file("host/results.png")), slurp(root.file("a/results.png")));
  EXPECT_NE(slurp(root.file("host/results.png")), slurp(root.file("b/results.png")));
}

// A client killed mid-race: the host posts its quit, the other two finish.
TEST_F(NetRaceRun, APlayerLostMidRaceIsPostedAndTheOthersFinish) {
  run();
  ASSERT_FALSE(HasFatalFailure());
  // b's trace grows from its green on: a few seconds later b is pulled out of the race.
  for (uint64_t end = qxtest::nowMs() + 150000; qxtest::nowMs() < end;) {
    std::error_code ec;
    if (std::filesystem::file_size(root.file("b/trace.txt"), ec) > 0 && !ec) break;
    ::poll(nullptr, 0, 100);
  }
  ::poll(nullptr, 0, 3000);
  ASSERT_TRUE(b.running());
  b.killNow();
  resultsShown({"host", "a"}, 2);
  expectCleanEnd(host, "host", 170000, true);
  expectCleanEnd(a, "a", 60000, true);
  // The host sees b's slot empty, posts the quit and passes it on.
  for (const char* dir : {"host", "a"}) {
    const std::vector<std::string> posted = traceLines(dir, "notice 102 ");
    ASSERT_EQ(posted.size(), 1u) << dir;
    EXPECT_NE(posted[0].find(" CLB A QUITTE LA PARTIE"), std::string::npos) << posted[0];
  }
  const std::set<Row> two = {{1, "HST", "4.00"}, {2, "CLA", "4.50"}};
  EXPECT_EQ(trackRows("host"), two);
  EXPECT_EQ(trackRows("a"), two);
}

TEST_F(NetRaceRun, AHostilePeerInTheLobbyAndTheRaceChangesNothing) {
  startHost();
  startClient(a, "a", "CLA", "4.5", "join");
  // The peer comes in while the host's lobby shows, the client after it.
  ASSERT_TRUE(waitForLine(root.file("host/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 90000)) << log("host");
  Child evil("hostile");
  evil.errorsTo(root.file("hostile.txt"));
  ASSERT_TRUE(evil.start({bin + "/netpeer", "--net-dialog", "join:1", "--net-hosts", address(), "--hostile",
                          "--frames", "2500", "--timeout", "200"}));
  evil.expect("joined", 60000);
  say("a", "join");
  ASSERT_TRUE(waitForLine(root.file("a/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 60000)) << log("a");
  say("host", "start");
  resultsShown({"host", "a"}, 2);
  expectCleanEnd(host, "host", 170000, true);
  expectCleanEnd(a, "a", 60000, true);
  EXPECT_EQ(evil.finish(60000), 0);
  EXPECT_EQ(slurp(root.file("hostile.txt")).find("Sanitizer"), std::string::npos);
  // The race went on between the host and the client, whatever the peer sent; the host logged the
  // drops at its bounded rate.
  // (The peer's own slot is a car of the race too, which it may say finished first: that much is
  // its own to say. Both machines list the same rows.)
  auto has = [](const std::set<Row>& rows, const char* name, const char* time) {
    return std::count_if(rows.begin(), rows.end(),
                         [&](const Row& r) { return std::get<1>(r) == name && std::get<2>(r) == time; });
  };
  const std::set<Row> rows = trackRows("host");
  EXPECT_EQ(has(rows, "HST", "4.00"), 1) << "host";
  EXPECT_EQ(has(rows, "CLA", "4.50"), 1) << "host";
  EXPECT_EQ(trackRows("a"), rows);
  EXPECT_NE(log("host").find("Network: dropped "), std::string::npos);
}

// Players who come and go in the lobby: seven join and leave one after the other (netpeer
// clients, killed once numbered), then a client of the game joins. Each newcomer takes the slot of
// the one who left, the host's lobby waits again once nobody is there, and the race that starts
// is the same on both machines: two cars, each seen by both.
TEST_F(NetRaceRun, PlayersWhoLeaveTheLobbyMakeRoomAndTheRaceIsTheSameOnBoth) {
  startHost();
  // The client starts with the host and waits on its NETWORK GAME item for the test's word.
  startClient(a, "a", "CLA", "4.5", "join");
  const std::string hostLog = root.file("host/Default.fil");
  ASSERT_TRUE(waitForLine(hostLog, "Lobby: ATTENTE DES JOUEURS", 90000)) << log("host");
  auto count = [&](const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  };
  auto waitCount = [&](const std::string& needle, int n) {
    for (const uint64_t end = qxtest::nowMs() + 60000; qxtest::nowMs() < end; ::poll(nullptr, 0, 100))
      if (count(log("host"), needle) >= n) return true;
    return false;
  };
  for (int k = 1; k <= 7; ++k) {
    Child peer("leaver " + std::to_string(k));
    peer.errorsTo(root.file("leaver" + std::to_string(k) + ".txt"));
    ASSERT_TRUE(peer.start({bin + "/netpeer", "--net-dialog", "join:1", "--net-hosts", address(), "--timeout", "120"}));
    EXPECT_EQ(peer.expect("numbered ", 60000), "numbered 1") << "the leaver's slot goes to the next, " << k;
    ASSERT_TRUE(waitCount("Lobby: APPUYEZ SUR ENTREE", k)) << log("host");
    peer.killNow();
    // Nobody there: the host waits again (and cannot start).
    ASSERT_TRUE(waitCount("Lobby: ATTENTE DES JOUEURS", k + 1)) << log("host");
  }
  say("a", "join");
  ASSERT_TRUE(waitForLine(root.file("a/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 60000)) << log("a");
  ASSERT_TRUE(waitCount("Lobby: APPUYEZ SUR ENTREE", 8)) << log("host");
  say("host", "start");
  resultsShown({"host", "a"}, 2);
  expectCleanEnd(host, "host", 170000, true);
  expectCleanEnd(a, "a", 60000, true);

  EXPECT_EQ(races("host"), 1);
  EXPECT_EQ(races("a"), 1);
  // Two cars on each machine: the leavers are in no race.
  expectTwoCarsAndTheSameRows(1);
}

// Both machines answer O at the results: the race starts again on both, the same, then the host's
// N ends it.
TEST_F(NetRaceRun, ARetriedRaceStartsAgainOnBothAndTheHostsNoEndsIt) {
  constexpr const char* kO = "0x18";
  machine("host", "HST",
          hostToLobby() + waitFor(13000, "start") + press(13500, kEnter) + waitFor(14500, "results") +
              press(15000, kO) + waitFor(15500, "again") + press(16000, kNo) + waitFor(16500, "menus") +
              quitFromMenus(18000));
  start(host, "host", hostArgs({"--finish-at", "4"}));
  // The client answers O at its results too, after the host, and goes out through the menus after
  // the host's N.
  machine("a", "CLA",
          clientToLobby("hosted") + waitFor(11500, "results") + press(12500, kO) + waitFor(13000, "again") +
              waitFor(13500, "menus") + quitFromMenus(15000));
  start(a, "a", {"--net-dialog", "join:1", "--net-hosts", address(), "--finish-at", "4.5"});
  ASSERT_TRUE(hosting(host));
  say("a", "hosted");
  ASSERT_TRUE(waitForLine(root.file("a/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 60000)) << log("a");
  ASSERT_TRUE(waitForLine(root.file("host/Default.fil"), "Lobby: APPUYEZ SUR ENTREE", 60000)) << log("host");
  say("host", "start");
  EXPECT_TRUE(until([&] { return rowsOfRace("host", 1).size() >= 2 && rowsOfRace("a", 1).size() >= 2; }));
  say("host", "results");
  say("a", "results");
  // Both start the race again and finish it.
  EXPECT_TRUE(until([&] { return rowsOfRace("host", 2).size() >= 2 && rowsOfRace("a", 2).size() >= 2; }))
      << races("host") << " " << races("a");
  say("host", "again");
  say("a", "again");
  leftTheirPages({"host", "a"});
  expectCleanEnd(host, "host", 120000, true);
  expectCleanEnd(a, "a", 60000, true);

  EXPECT_EQ(races("host"), 2);
  EXPECT_EQ(races("a"), 2);
  expectTwoCarsAndTheSameRows(2);
}

// A client started headless without --real-clock: its menus run on the virtual clock, and from
// the session on the real clock, so that it keeps time with the host. Its car states come at a
// game's rate (the host drops nobody as a flooder) and both machines list the same rows.
TEST_F(NetRaceRun, AHeadlessClientOnTheVirtualClockRacesOnTheRealClock) {
  startHost();
  // Until its session the client's frames take no time (it starts once the host's session is
  // open, and waits for nothing on that clock); it goes on from the car page once the host has it
  // in the session, a second and a half later on the real clock.
  machine("a", "CLA",
          toDialog() + waitFor(10000, "joined") + press(11500, kEnter) + waitFor(12000, "results") +
              at(12500, "shot results.png") + waitFor(13000, "menus") + quitFromMenus(14500));
  ASSERT_TRUE(hosting(host));
  start(a, "a", {"--net-dialog", "join:1", "--net-hosts", address(), "--finish-at", "4.5"}, false);
  ASSERT_TRUE(waitForLine(root.file("host/Default.fil"), "Lobby: APPUYEZ SUR ENTREE", 60000)) << log("host");
  say("a", "joined");
  ASSERT_TRUE(waitForLine(root.file("a/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 60000)) << log("a");
  say("host", "start");
  resultsShown({"host", "a"}, 2);
  expectCleanEnd(host, "host", 170000, true);
  expectCleanEnd(a, "a", 60000, true);
  EXPECT_NE(log("a").find("Network: the session runs on the real clock"), std::string::npos) << log("a");
  EXPECT_EQ(log("host").find("Network: the session runs on the real clock"), std::string::npos);
  const std::string hostErr = slurp(root.file("host/stderr.txt"));
  EXPECT_EQ(hostErr.find("dplay: dropped"), std::string::npos) << hostErr;
  const std::set<Row> two = {{1, "HST", "4.00"}, {2, "CLA", "4.50"}};
  EXPECT_EQ(trackRows("host"), two);
  EXPECT_EQ(trackRows("a"), two);
  // About as many race frames as the host's, which ran the same race on the real clock.
  const size_t hostFrames = frames("host").size(), clientFrames = frames("a").size();
  EXPECT_GT(clientFrames, hostFrames / 2) << hostFrames;
  EXPECT_LT(clientFrames, hostFrames * 2) << hostFrames;
}

// Finishes that every machine agrees on. Each machine goes into the race as above and shows its
// track results; the test ends it by closing its window. The rows compared are the last that each
// machine drew of each car, in the order of their places.
class NetFinishRun : public NetRaceRun {
 protected:
  Child relayA{"relay a"}, relayB{"relay b"};

  // `inRace` comes after the host's Enter, from 14 s on; its results wait follows at `resultsAt`.
  void startHostOf(const char* finishAt, const std::string& inRace = "", int resultsAt = 14500) {
    machine("host", "HST",
            hostToLobby() + waitFor(13000, "start") + press(13500, kEnter) + inRace + waitFor(resultsAt, "results") +
                at(resultsAt + 500, "close"));
    start(host, "host", hostArgs({"--finish-at", finishAt}));
  }
  void startClientOf(Child& c, const std::string& dir, const std::string& player, const char* finishAt,
                     const std::string& joinAt) {
    machine(dir, player, clientToLobby("hosted") + waitFor(11500, "results") + at(12000, "close"));
    start(c, dir, {"--net-dialog", "join:1", "--net-hosts", joinAt, "--finish-at", finishAt});
  }
  // A relay between a client and the host with its rewrite: the address the client joins at.
  std::string startRelay(Child& r, const std::string& name, const std::vector<std::string>& rewrite) {
    std::vector<std::string> args = {bin + "/netpeer", "--relay", address(), "--timeout", "170"};
    args.insert(args.end(), rewrite.begin(), rewrite.end());
    r.errorsTo(root.file(name + ".txt"));
    if (!r.start(args)) return "";
    const std::string line = r.expect("relaying on port ", 20000);
    if (line.empty()) return "";
    const size_t from = std::string("relaying on port ").size();
    return "127.0.0.1:" + line.substr(from, line.find(' ', from) - from);
  }
  // The host starts once every client is numbered.
  void startRace(const std::vector<std::string>& clients) {
    ASSERT_TRUE(hosting(host));
    for (const std::string& d : clients) say(d, "hosted");
    for (const std::string& d : clients)
      ASSERT_TRUE(waitForLine(root.file(d + "/Default.fil"), "Lobby: ATTENTE DES JOUEURS", 60000)) << log(d);
    say("host", "start");
  }
  std::vector<Row> shownRows(const std::string& dir) {
    std::map<std::string, Row> last;
    for (const std::string& l : linesOf(root.file(dir + "/trace.txt"))) {
      std::istringstream in(l);
      std::string word, name, time;
      int state = -1, place = 0, car = 0;
      in >> word >> state >> place >> car >> name >> time;
      if (word == "results" && state == 1) last[name] = {place, name, time};
    }
    std::vector<Row> rows;
    for (const auto& [name, row] : last) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // Once every machine shows `n` rows, each closes its window, the host last.
  void resultsThenClose(const std::vector<std::string>& clients, size_t n) {
    std::vector<std::string> all = clients;
    all.push_back("host");
    EXPECT_TRUE(until([&] {
      return std::all_of(all.begin(), all.end(), [&](const std::string& d) { return shownRows(d).size() >= n; });
    })) << "rows shown";
    // A second more: a row placed late is drawn where it goes.
    ::poll(nullptr, 0, 1000);
    for (const std::string& d : clients) say(d, "results");
    for (const std::string& d : clients) {
      Child& c = d == "a" ? a : b;
      expectCleanEnd(c, d, 60000, false);
    }
    say("host", "results");
    expectCleanEnd(host, "host", 60000, false);
  }
  // Every machine lists the same rows, their places in the order of their times.
  void expectTheSameRowsInTheOrderOfTime(const std::vector<std::string>& dirs) {
    const std::vector<Row> rows = shownRows("host");
    // What each machine showed, for the run's log.
    std::vector<std::string> all = {"host"};
    all.insert(all.end(), dirs.begin(), dirs.end());
    for (const std::string& d : all) {
      std::string line = d + " shows:";
      for (const Row& r : shownRows(d))
        line += " " + std::to_string(std::get<0>(r)) + " " + std::get<1>(r) + " " + std::get<2>(r) + ";";
      std::printf("%s\n", line.c_str());
    }
    for (const std::string& d : dirs) EXPECT_EQ(shownRows(d), rows) << d;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(std::get<0>(rows[i]), int(i + 1));
      if (i > 0) {
        EXPECT_LE(std::stod(std::get<2>(rows[i - 1])), std::stod(std::get<2>(rows[i])));
      }
    }
  }
  // Once a machine's trace grows (its countdown began), until its green.
  void untilGreen(const std::string& dir) {
    for (const uint64_t end = qxtest::nowMs() + 150000; qxtest::nowMs() < end; ::poll(nullptr, 0, 50)) {
      std::error_code ec;
      if (std::filesystem::file_size(root.file(dir + "/trace.txt"), ec) > 0 && !ec) break;
    }
    ::poll(nullptr, 0, 5550);
  }
  double timeOf(const std::string& dir, const std::string& name) {
    for (const Row& r : shownRows(dir))
      if (std::get<1>(r) == name) return std::stod(std::get<2>(r));
    return -1.0;
  }
};

// A client stopped for 6 s in a 20-second race (the process stopped, as a machine that stalls):
// its laps go on after it, its finish comes late at its own time, and every machine lists it so.
TEST_F(NetFinishRun, AClientPausedSixSecondsKeepsItsPlaceAndTimeOnEveryMachine) {
  startHostOf("6");
  startClientOf(a, "a", "CLA", "16", address());
  startRace({"a"});
  ASSERT_FALSE(HasFatalFailure());
  // a's trace grows from its countdown on (5.5 s): 11 s into the race it stops for 6 s.
  for (const uint64_t end = qxtest::nowMs() + 150000; qxtest::nowMs() < end; ::poll(nullptr, 0, 100)) {
    std::error_code ec;
    if (std::filesystem::file_size(root.file("a/trace.txt"), ec) > 0 && !ec) break;
  }
  ::poll(nullptr, 0, 16500);
  ASSERT_TRUE(a.running());
  a.signal(SIGSTOP);
  ::poll(nullptr, 0, 6000);
  a.signal(SIGCONT);
  resultsThenClose({"a"}, 2);
  expectTheSameRowsInTheOrderOfTime({"a"});
  const std::vector<Row> rows = shownRows("host");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], Row(1, "HST", "6.00"));
  EXPECT_EQ(std::get<1>(rows[1]), "CLA");
  // Its stops came after the pause, a quarter second apart: a late finish at its own clock.
  EXPECT_GT(timeOf("a", "CLA"), 18.0);
  EXPECT_EQ(log("host").find("an impossible finish"), std::string::npos) << log("host");
}

// Two clients whose finishes a member between them and the host rewrites: one says it finished a
// quarter of a lap before the line (and on, state after state, until it does), the other that it
// finished later than the host counted it. Neither claim is placed: each car is placed where the
// host's own count has it cross the line, at its machine's clock then, and every machine, the
// finishers' too, lists that.
TEST_F(NetFinishRun, AnEarlyAndALateClaimAreNotPlacedAndTheRealFinishesAre) {
  const std::string early = startRelay(relayA, "relay-a", {"--early-claim", "4.5"});
  const std::string late = startRelay(relayB, "relay-b", {"--late-claim", "9"});
  ASSERT_FALSE(early.empty());
  ASSERT_FALSE(late.empty());
  startHostOf("4");
  // a's stops on its third lap: 4.0, 4.25, 4.5 (the middle of its last quarter), 4.75, the line at 5.
  startClientOf(a, "a", "CLA", "5", early);
  startClientOf(b, "b", "CLB", "5.5", late);
  startRace({"a", "b"});
  ASSERT_FALSE(HasFatalFailure());
  resultsThenClose({"a", "b"}, 3);
  expectTheSameRowsInTheOrderOfTime({"a", "b"});
  const std::vector<Row> rows = shownRows("host");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], Row(1, "HST", "4.00"));
  EXPECT_EQ(std::get<1>(rows[1]), "CLA");
  EXPECT_EQ(std::get<1>(rows[2]), "CLB");
  EXPECT_GE(timeOf("host", "CLA"), 4.95);
  EXPECT_LE(timeOf("host", "CLA"), 5.15);
  EXPECT_GE(timeOf("host", "CLB"), 5.45);
  EXPECT_LE(timeOf("host", "CLB"), 5.65);
  EXPECT_NE(log("host").find("Network: dropped an impossible finish from player"), std::string::npos) << log("host");
  for (Child* r : {&relayA, &relayB}) {
    const std::string tally = r->expect("relay: ", 20000);
    EXPECT_EQ(tally.find(", 0 rewritten"), std::string::npos) << tally;
  }
}

// Finishes through stalls and rewrites, a case a run: the host's and the clients' finish times, what
// stalls which machine, the relays' rewrites of each client's states, and what every machine must
// list. The host's own car may finish late after its stall (at its own time, after the clients).
struct StallCase {
  const char* name;
  const char* host;
  std::vector<std::pair<const char*, const char*>> clients;  // player, finish time: a, then b
  enum Stall { kNone, kHostStopped, kHostUnfocused, kClientBursts } stall;
  std::vector<std::vector<std::string>> relays;  // per client, a relay's rewrite (none: joins the host)
  std::vector<std::string> order;                // every machine's rows, by place
  std::vector<double> least;                     // at least these times, row by row
  std::vector<double> most;                      // at most these
  bool refused;                                  // the host refused a claim or a state of a client
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class NetStallRun : public NetFinishRun, public ::testing::WithParamInterface<StallCase> {};

TEST_P(NetStallRun, EveryMachineListsTheSameRows) {
  const StallCase& c = GetParam();
  // The host's window loses the focus 4 s into its race, for 8 s.
  const bool unfocused = c.stall == StallCase::kHostUnfocused;
  startHostOf(c.host, unfocused ? waitFor(14000, "blur") + at(14100, "activate 0") + at(22100, "activate 1") : "",
              unfocused ? 22200 : 14500);
  std::vector<std::string> dirs;
  for (size_t i = 0; i < c.clients.size(); ++i) {
    const std::string dir = i == 0 ? "a" : "b";
    std::string joinAt = address();
    if (i < c.relays.size() && !c.relays[i].empty()) {
      joinAt = startRelay(i == 0 ? relayA : relayB, "relay-" + dir, c.relays[i]);
      ASSERT_FALSE(joinAt.empty()) << dir;
    }
    startClientOf(i == 0 ? a : b, dir, c.clients[i].first, c.clients[i].second, joinAt);
    dirs.push_back(dir);
  }
  startRace(dirs);
  ASSERT_FALSE(HasFatalFailure());
  if (c.stall == StallCase::kHostStopped || unfocused) {
    // 4 s into the host's race, while the clients drive their last lap, for 8 s.
    untilGreen("host");
    ::poll(nullptr, 0, 4000);
    if (unfocused) {
      say("host", "blur");
    } else {
      ASSERT_TRUE(host.running());
      host.signal(SIGSTOP);
      ::poll(nullptr, 0, 8000);
      host.signal(SIGCONT);
    }
  } else if (c.stall == StallCase::kClientBursts) {
    // Client a stops for 0.2 to 0.5 s in every second of its race.
    untilGreen("a");
    const int stops[] = {200, 350, 500, 275, 425, 300, 450, 225, 375, 500};
    for (int ms : stops) {
      if (!a.running()) break;
      a.signal(SIGSTOP);
      ::poll(nullptr, 0, ms);
      a.signal(SIGCONT);
      ::poll(nullptr, 0, 1000 - ms);
    }
  }
  resultsThenClose(dirs, c.order.size());
  expectTheSameRowsInTheOrderOfTime(dirs);
  const std::vector<Row> rows = shownRows("host");
  ASSERT_EQ(rows.size(), c.order.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(std::get<1>(rows[i]), c.order[i]) << i;
    EXPECT_GE(std::stod(std::get<2>(rows[i])), c.least[i]) << c.order[i];
    EXPECT_LE(std::stod(std::get<2>(rows[i])), c.most[i]) << c.order[i];
  }
  const std::string hostLog = log("host");
  if (c.refused) {
    EXPECT_NE(hostLog.find("Network: dropped "), std::string::npos) << hostLog;
  } else {
    // Each client's finish placed as it made it: no claim refused.
    EXPECT_EQ(hostLog.find("an impossible finish"), std::string::npos) << hostLog;
  }
}

// A client's finish at its own time is 7.00 or 8.00 to the hundredth; late, after its stops, at
// its own clock.
INSTANTIATE_TEST_SUITE_P(
    StallsAndRewrites, NetStallRun,
    ::testing::Values(
        StallCase{"TheHostStoppedWhileTwoClientsDriveTheirLastLap", "6", {{"CLA", "7"}, {"CLB", "8"}},
                  StallCase::kHostStopped, {}, {"CLA", "CLB", "HST"}, {7.0, 8.0, 12.0}, {7.0, 8.0, 60.0}, false},
        StallCase{"TheHostsWindowLosesTheFocusWhileTwoClientsDriveTheirLastLap", "6", {{"CLA", "7"}, {"CLB", "8"}},
                  StallCase::kHostUnfocused, {}, {"CLA", "CLB", "HST"}, {7.0, 8.0, 12.0}, {7.0, 8.0, 60.0}, false},
        StallCase{"AClientStoppedEverySecondOfItsRace", "6", {{"CLA", "7"}}, StallCase::kClientBursts, {},
                  {"HST", "CLA"}, {6.0, 7.0}, {6.0, 60.0}, false},
        // A member turns the client's finish into a quit: the host puts the car out as a quit, and
        // the client shows the host's word.
        StallCase{"AFinishRewrittenIntoAQuit", "6", {{"CLA", "7"}}, StallCase::kNone, {{"--finish-quit"}}, {"HST"},
                  {6.0}, {6.0}, false},
        // Every second racing state of each client at a time no race has, its finish at 0.0156 s:
        // the states are refused, the claims too, and each car placed where the host's count has it
        // cross the line, at its clock then.
        StallCase{"RacingTimesNoRaceHasAndAFinishInNoTime", "6", {{"CLA", "7"}, {"CLB", "8"}}, StallCase::kNone,
                  {{"--racing-time", "-5", "--late-claim", "0.0156"}, {"--racing-time", "1e9", "--late-claim", "0.0156"}},
                  {"HST", "CLA", "CLB"}, {6.0, 6.9, 7.9}, {6.0, 7.2, 8.2}, true}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

}  // namespace
