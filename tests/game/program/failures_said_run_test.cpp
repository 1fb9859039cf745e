// Failures a player would otherwise not hear of, each said in one line on standard error: a
// network game with no host to join or a port another program holds, a ghost that cannot be
// saved, and a race trace or sound file the disk cannot take (which also fails the run).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "datakit/setup.h"
#include "tests/support/demo_tree.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

// A key held 400 ms (the menus see a press only across a frame).
std::string press(int ms, const char* key) {
  return std::to_string(ms) + " key " + key + " down\n" + std::to_string(ms + 400) + " key " + key + " up\n";
}
// Past the intro and the credits to MULTI PLAYER, then NETWORK GAME: the connection dialog.
std::string toDialog() {
  std::string s;
  for (int ms = 2000; ms <= 10000; ms += 1000) s += press(ms, "0xCB");
  return s + press(11000, "0xD0") + press(12000, "0x1C") + press(13000, "0x1C");
}

// A socket listening on 127.0.0.1 at a port the system picked; -1 when none.
int listenAnywhere(uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

TEST(FailuresSaid, EachFailureSaysWhatFailedOnStandardError) {
  uint16_t busy = 0, free = 0;
  const int holder = listenAnywhere(&busy);  // held through the runs: a port in use
  const int gone = listenAnywhere(&free);
  ASSERT_GE(holder, 0);
  ASSERT_GE(gone, 0);
  ::close(gone);  // nobody listens there now
  const std::string busyPort = std::to_string(busy), freePort = std::to_string(free);
  struct Case {
    const char* name;
    bool toDialog;
    std::string args;
    std::string said;      // on standard error
    std::string logged;    // in Default.fil ("" for nothing asked)
    int status;
  } cases[] = {
      {"joining with no host", true, "--frames 700 --net-dialog join:1 --net-hosts 127.0.0.1:" + freePort,
       "dplay: no session found at 127.0.0.1:" + freePort + "\n", "Network: no session found to join", 0},
      {"hosting on a port in use", true, "--frames 700 --net-dialog host:A --net-port " + busyPort,
       "dplay: cannot host a session on 127.0.0.1:" + busyPort + ": Address already in use\n",
       "Network: could not host a session", 0},
      {"a ghost that cannot be saved", false, "--frames 0 --mode 2 --track 0 --ghost 1 --finish-at 20",
       "skidora: cannot save the ghost car GHOSTS\\", "Error while saving ghostcar!", 0},
      {"a race trace on a full disk", false, "--frames 300 --mode 1 --track 0 --race-trace /dev/full",
       "skidora: cannot write /dev/full: No space left on device\n", "", 1},
      {"a sound file on a full disk", false, "--frames 300 --mode 1 --track 0 --sound-out /dev/full",
       "sound: cannot write /dev/full: No space left on device\n", "", 1},
  };
  for (const Case& c : cases) {
    qxtest::TempDir data;
    qxtest::copyDemoTree(data);
    datakit::SetupFile f;
    f.pageItem[2] = 1;  // NETWORK GAME
    data.write("skd_win.mvl", datakit::writeSetup(f));
    // Where the ghosts go is a file: no ghost can be written.
    std::filesystem::remove_all(data.file("GHOSTS"));
    data.write("GHOSTS", "not a folder\n");
    // The time trial's end: N to racing again, long after the results showed.
    data.write("script.txt", c.toDialog ? toDialog() : press(30000, "0x31"));
    const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora",
                                        "--headless --no-raster --script script.txt " + c.args);
    EXPECT_EQ(r.code, c.status) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ":\n" << r.err;
    // One line each, however often the program met the failure.
    const std::string head = c.said.substr(0, c.said.find(' ', c.said.find(' ') + 1));
    size_t lines = 0;
    for (size_t at = r.err.find(head); at != std::string::npos; at = r.err.find(head, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << c.name << ":\n" << r.err;
    if (!c.logged.empty()) {
      const std::string log = data.exists("Default.fil") ? data.read("Default.fil") : "";
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ":\n" << log;
    }
  }
  ::close(holder);
}

}  // namespace
