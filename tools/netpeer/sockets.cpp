/*
 * Resolves and opens outgoing stream connections, writes whole buffers to them and reads a
 * monotonic clock; the functions share no state, and the caller must close the descriptor it gets.
 */
#include "tools/netpeer/sockets.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

int peerConnect(const std::string& where) {
  // The last colon splits, so "[::1]:4000" gives "[::1]" and "4000"; the brackets come off below
  // because getaddrinfo wants the bare address.
  const size_t colon = where.rfind(':');
  if (colon == std::string::npos) return -1;
  std::string host = where.substr(0, colon), port = where.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, SOCK_STREAM, 0);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      // Back to -1 so the loop tries the next resolved address.
      fd = -1;
    }
  }
  freeaddrinfo(res);
  return fd;
}

bool peerSendAll(int fd, const std::vector<uint8_t>& b) {
  for (size_t at = 0; at < b.size();) {
    // A send may take only part; MSG_NOSIGNAL turns a closed peer into an error instead of
    // SIGPIPE.
    const ssize_t n = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

uint64_t peerNowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
