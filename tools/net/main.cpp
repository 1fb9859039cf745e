// demo-net: two terminals host and join a session and exchange typed lines.
//
//   terminal 1:  demo-net                        (the connection dialog: type "n Friday", then s)
//   terminal 2:  demo-net                        (e to search, 1 to pick, j to join)
//   or scripted: demo-net --net-dialog host:Friday     demo-net --net-dialog join:1
//
// Typed lines go to every player; "/players" lists the player table, "/quit" (or end of input)
// leaves once what was typed before it has gone. --net-hosts, --net-port and --net-bind choose
// where to look and listen. Lines pasted in a heap go out at a pace (outbox.h) well inside what
// the host takes from a machine.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/net/net.h"
#include "platform/dplay/tcp.h"
#include "platform/host/options.h"
#include "tools/net/outbox.h"

namespace {

void printTable() {
  std::printf("players:");
  for (uint32_t i = 0; i < netPlayerTable.count; ++i)
    if (netPlayerTable.present[i]) std::printf(" %u", i);
  std::printf("\n");
}

uint64_t nowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-net";
  options.summary =
      "Hosts or joins a network session and sends typed lines to every player (\"/players\" lists\n"
      "them, \"/quit\" or the end of input leaves).";
  // ./play.sh passes --headless to every tool where there is no display.
  options.options = {{"headless", "", "no effect: this tool never opens a window"}};
  options.add(dpTcpOptions()).add(netDialogOptions());
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The console dialog reads through stdin and the chat below through the descriptor: no
  // read-ahead may sit in between.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  netDialog();
  if (netMode != NET_MODE_HOST && netMode != NET_MODE_CLIENT) {
    std::printf("no session (mode %u)\n", netMode);
    return 1;
  }
  if (netMode == NET_MODE_HOST)
    std::printf("hosting on port %u\n", static_cast<unsigned>(dpTcpLastListenPort()));
  else
    std::printf("joined\n");

  uint32_t known = 0;
  uint32_t present[NET_MAX_PLAYERS] = {};
  std::string pending;
  Outbox outbox(
      [](const std::string& line) {
        const int r = netSend(NET_ALL_PLAYERS, line.data(), static_cast<uint32_t>(line.size()));
        if (r == NET_ERR_SEND_BUSY) return Outbox::Sent::BUSY;
        if (r == 1) return Outbox::Sent::OK;
        std::printf("send failed %d\n", r);
        return Outbox::Sent::FAILED;
      },
      nowMs());
  bool inputEnded = false;
  for (;;) {
    netRefreshPlayers();
    for (uint32_t i = 0; i < netPlayerTable.count; ++i) {
      if (i >= known) {
        std::printf("player %u joined\n", i);
        present[i] = 1;
      } else if (present[i] && !netPlayerTable.present[i]) {
        std::printf("player %u left\n", i);
        present[i] = 0;
      }
    }
    known = netPlayerTable.count;

    for (;;) {
      uint32_t from = 0;
      char buf[1024];
      uint32_t size = sizeof buf;
      int r = netReceive(&from, buf, &size, 1);
      if (r == 1) {
        // A peer's bytes never reach the terminal as control codes (escape sequences).
        for (uint32_t i = 0; i < size; ++i) {
          unsigned char ch = static_cast<unsigned char>(buf[i]);
          if (ch < 0x20 || ch == 0x7F) buf[i] = '?';
        }
        std::printf("player %u: %.*s\n", from, static_cast<int>(size), buf);
        continue;
      }
      if (r == NET_ERR_SESSION_LOST) {
        if (const char* why = netDroppedWhy(netSessionLostReason))
          std::printf("session lost: the host dropped this machine: %s\n", why);
        else
          std::printf("session lost: the host has left\n");
        netClose();
        return 0;
      }
      if (r == NET_ERR_NOW_HOST) {
        std::printf("this machine is now the host\n");
        continue;
      }
      if (r != NET_ERR_RECEIVE_NONE) std::printf("receive error %d\n", r);
      break;
    }

    outbox.send(nowMs());
    // The end of input leaves once what it gave has gone out.
    if (inputEnded && outbox.empty()) break;
    if (inputEnded || !outbox.roomForInput()) {
      ::poll(nullptr, 0, 20);
      continue;
    }
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char chunk[4096];
    ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      inputEnded = true;
      // The last line needs no newline to be a line.
      if (!pending.empty()) pending.push_back('\n');
    } else {
      pending.append(chunk, static_cast<size_t>(n));
    }
    // A line longer than any message is not kept waiting for its end: it goes (and is refused) as is.
    if (pending.find('\n') == std::string::npos && pending.size() > 2 * kDpMaxMessage) pending.push_back('\n');
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The commands take their turn after the lines typed before them.
      if (line == "/quit" && outbox.empty()) {
        netClose();
        std::printf("left\n");
        return 0;
      }
      if (line == "/quit") {
        inputEnded = true;
        pending.clear();
        break;
      }
      if (line == "/players") {
        printTable();
        continue;
      }
      if (line.empty()) continue;
      outbox.add(std::move(line));
    }
  }
  netClose();
  std::printf("left\n");
  return 0;
}
