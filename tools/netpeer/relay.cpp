#include "tools/netpeer/relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "game/net/net_protocol.h"
#include "platform/dplay/wire.h"
#include "tools/netpeer/sockets.h"

namespace {

// One client connection and the relay's connection to the host for it.
struct Pipe {
  int client = -1, host = -1;
  std::vector<uint8_t> fromClient;     // bytes not yet a whole frame
  std::vector<uint8_t> toHost, toClient;
  bool open = true;
};

struct Tally {
  uint32_t connections = 0;
  uint64_t states = 0, rewritten = 0;
  bool green = false;   // the car's race clock fell back from the countdown's: the race runs
  double last = -1.0;   // the last racing time seen
  uint64_t racing = 0;  // racing states since the green
  double sent = 0.0;    // with a clock step: where the rewritten clock stands
  double lastSent = 0.0;  // the race time of the last racing state carried on
};

void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A car state of the client's, its finish and clock rewritten as planned (in place).
void rewrite(const RelayPlan& plan, std::vector<uint8_t>& bytes, Tally& t) {
  NetCarStateMessage m;
  if (!netParseCarState(bytes.data(), bytes.size(), m)) return;
  t.states += 1;
  const NetCarStateMessage was = m;
  if (!m.out) {
    if (t.last >= 0 && m.raceTime < t.last) t.green = true;
    t.last = m.raceTime;
    if (!t.green) return;
    t.racing += 1;
    const bool picked = t.racing % plan.clockEvery == 0;
    if (picked) m.raceTime *= plan.clockScale;
    if (plan.clockStep >= 0) {
      if (picked) t.sent += plan.clockStep;
      m.raceTime = t.sent;
    }
    if (plan.clockHold && picked && t.racing > 1) m.raceTime = t.lastSent;
    if (plan.racingTimeSet && t.racing % 2 == 0) m.raceTime = plan.racingTime;
    t.lastSent = m.raceTime;
    if (plan.earlyClaim >= 0 && was.raceTime >= plan.earlyClaim) {
      m.out = 1;
      m.finishPlace = 1;
      m.raceTime = plan.earlyClaim;
    }
  } else if (m.finishPlace > 0) {
    m.raceTime *= plan.clockScale;
    if (plan.clockStep >= 0) m.raceTime = t.sent;
    if (plan.lateClaim >= 0) m.raceTime = plan.lateClaim;
    if (plan.finishQuit) {
      m.finishPlace = 0;
      m.raceTime = 0.0;
    }
  }
  if (m.out == was.out && m.finishPlace == was.finishPlace && m.raceTime == was.raceTime) return;
  netWriteCarState(m, bytes.data());
  t.rewritten += 1;
}

// The whole frames the client sent, each to the host as it came but for its car states.
bool forwardClientFrames(const RelayPlan& plan, Pipe& p, Tally& t) {
  size_t at = 0;
  dpwire::FrameView f;
  for (dpwire::Split s; (s = dpwire::splitFrame(p.fromClient.data() + at, p.fromClient.size() - at, f)) !=
                        dpwire::Split::NEED_MORE;
       at += f.total) {
    if (s == dpwire::Split::BAD) return false;
    dpwire::Data d;
    if (f.kind == dpwire::DATA && dpwire::decode(f.payload, f.size, d) &&
        netMessageType(d.bytes.data(), d.bytes.size()) == NETMSG_CAR_STATE && d.bytes.size() == NETMSG_CAR_STATE_BYTES) {
      rewrite(plan, d.bytes, t);
      const std::vector<uint8_t> frame = dpwire::encode(d);
      p.toHost.insert(p.toHost.end(), frame.begin(), frame.end());
    } else {
      p.toHost.insert(p.toHost.end(), p.fromClient.begin() + long(at), p.fromClient.begin() + long(at + f.total));
    }
  }
  p.fromClient.erase(p.fromClient.begin(), p.fromClient.begin() + long(at));
  return true;
}

// Reads what waits on fd into `into`; false once the connection is over.
bool readInto(int fd, std::vector<uint8_t>& into) {
  uint8_t buf[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      into.insert(into.end(), buf, buf + n);
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
}

// Writes what it can of `from`; false once the connection is over.
bool writeFrom(int fd, std::vector<uint8_t>& from) {
  while (!from.empty()) {
    const ssize_t n = ::send(fd, from.data(), from.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    from.erase(from.begin(), from.begin() + n);
  }
  return true;
}

int listenOn(uint16_t port, uint16_t& bound) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t n = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    ::close(fd);
    return -1;
  }
  bound = ntohs(a.sin_port);
  nonBlocking(fd);
  return fd;
}

}  // namespace

int relayRun(const RelayPlan& plan) {
  uint16_t port = 0;
  const int listener = listenOn(plan.port, port);
  if (listener < 0) {
    std::printf("relay: cannot listen on port %u\n", unsigned(plan.port));
    return 1;
  }
  std::printf("relaying on port %u to %s\n", unsigned(port), plan.host.c_str());
  std::fflush(stdout);
  Tally t;
  std::vector<Pipe> pipes;
  const uint64_t end = peerNowMs() + uint64_t(plan.seconds) * 1000;
  // Over once the client that raced through here has gone.
  while (peerNowMs() < end && !(t.states > 0 && pipes.empty())) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (const Pipe& p : pipes) {
      fds.push_back({p.client, short(POLLIN | (p.toClient.empty() ? 0 : POLLOUT)), 0});
      fds.push_back({p.host, short(POLLIN | (p.toHost.empty() ? 0 : POLLOUT)), 0});
    }
    if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int c = ::accept(listener, nullptr, nullptr);
      if (c >= 0) {
        const int h = peerConnect(plan.host);
        if (h < 0) {
          ::close(c);
        } else {
          nonBlocking(c);
          nonBlocking(h);
          Pipe p;
          p.client = c;
          p.host = h;
          pipes.push_back(std::move(p));
          t.connections += 1;
        }
      }
    }
    for (Pipe& p : pipes) {
      p.open = p.open && readInto(p.client, p.fromClient) && forwardClientFrames(plan, p, t);
      p.open = p.open && readInto(p.host, p.toClient);
      p.open = p.open && writeFrom(p.host, p.toHost) && writeFrom(p.client, p.toClient);
    }
    for (size_t i = 0; i < pipes.size();) {
      if (pipes[i].open) {
        ++i;
        continue;
      }
      // One side ended: what came from the other still goes, then both close.
      (void)writeFrom(pipes[i].host, pipes[i].toHost);
      (void)writeFrom(pipes[i].client, pipes[i].toClient);
      ::close(pipes[i].client);
      ::close(pipes[i].host);
      pipes.erase(pipes.begin() + long(i));
    }
  }
  for (Pipe& p : pipes) {
    ::close(p.client);
    ::close(p.host);
  }
  ::close(listener);
  std::printf("relay: %u connections, %llu car states, %llu rewritten\n", t.connections,
              (unsigned long long)t.states, (unsigned long long)t.rewritten);
  return t.connections > 0 ? 0 : 1;
}
