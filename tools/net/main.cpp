// demo-net: two terminals host and join a session and exchange typed lines.
//
//   terminal 1:  demo-net                        (the connection dialog: type "n Friday", then s)
//   terminal 2:  demo-net                        (e to search, 1 to pick, j to join)
//   or scripted: demo-net --net-dialog host:Friday     demo-net --net-dialog join:1
//
// Typed lines go to every player; "/players" lists the player table, "/quit" (or end of input)
// leaves. --net-hosts, --net-port and --net-bind choose where to look and listen.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/net/net.h"
#include "platform/dplay/tcp.h"
#include "platform/host/options.h"

namespace {

void printTable() {
  std::printf("players:");
  for (uint32_t i = 0; i < netPlayerTable.count; ++i)
    if (netPlayerTable.present[i]) std::printf(" %u", i);
  std::printf("\n");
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
        std::printf("session lost\n");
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

    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char chunk[512];
    ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n <= 0) break;
    pending.append(chunk, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "/quit") {
        netClose();
        std::printf("left\n");
        return 0;
      }
      if (line == "/players") {
        printTable();
        continue;
      }
      if (line.empty()) continue;
      int r = netSend(NET_ALL_PLAYERS, line.data(), static_cast<uint32_t>(line.size()));
      if (r != 1) std::printf("send failed %d\n", r);
    }
  }
  netClose();
  std::printf("left\n");
  return 0;
}
