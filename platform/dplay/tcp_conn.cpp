// Addresses, a connection's output queue, and connecting, reading and writing its socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "platform/dplay/tcp_internal.h"
#include "platform/host/options.h"

namespace dptcp {

uint64_t realNowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {
// Every time stamp here goes through this pointer, so a replaced clock moves all the timeouts
// together.
uint64_t (*g_clock)() = realNowMs;
}  // namespace

uint64_t nowMs() { return g_clock(); }
void setClock(uint64_t (*now)()) { g_clock = now ? now : realNowMs; }

bool setNonBlocking(int fd) {
  int fl = fcntl(fd, F_GETFL, 0);
  return fl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

// Appends to out, and leaves it as it was when the lookup fails.
void resolve(const std::string& host, uint16_t port, bool passive, std::vector<Address>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE | AI_NUMERICHOST : 0);  // bind: an address
  addrinfo* res = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0) return;
  for (addrinfo* a = res; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address ad;
    std::memcpy(&ad.addr, a->ai_addr, a->ai_addrlen);
    ad.len = a->ai_addrlen;
    out.push_back(ad);
  }
  freeaddrinfo(res);
}

std::string addressText(const Address& a) {
  char text[INET6_ADDRSTRLEN] = "?";
  unsigned port = 0;
  if (a.addr.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a.addr);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
    return std::string(text) + ":" + std::to_string(port);
  }
  if (a.addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a.addr);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  std::string out = "[";
  out += text;
  out += "]:";
  out += std::to_string(port);
  return out;
}

// Without the port, since each connection from one machine has a different one: admitWaiting
// compares these texts to count connections per address.
std::string numericAddress(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  return text;
}

uint16_t sessionPort() {
  int p = optionInt("net-port", kDpDefaultPort);
  return (p >= 0 && p <= 65535) ? static_cast<uint16_t>(p) : kDpDefaultPort;
}

// "a,b:port,[v6]:port" -> addresses; entries that do not resolve are skipped.
std::vector<Address> hostList() {
  const char* v = optionValue("net-hosts");
  std::string list = (v && *v) ? v : "127.0.0.1";
  std::vector<Address> out;
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    std::string e = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // One past the end stops the loop. After "a," the position equals the size, so one more round
    // runs and skips the empty entry.
    at = comma == std::string::npos ? list.size() + 1 : comma + 1;
    while (!e.empty() && e.front() == ' ') e.erase(e.begin());
    while (!e.empty() && e.back() == ' ') e.pop_back();
    if (e.empty()) continue;
    std::string host = e;
    uint16_t port = sessionPort();
    size_t colon = std::string::npos;
    if (e.front() == '[') {
      size_t close = e.find(']');
      if (close == std::string::npos) continue;
      host = e.substr(1, close - 1);
      if (close + 1 < e.size() && e[close + 1] == ':') colon = close + 1;
    } else if (std::count(e.begin(), e.end(), ':') == 1) {
      colon = e.find(':');
      host = e.substr(0, colon);
    }
    if (colon != std::string::npos) {
      char* end = nullptr;
      long p = std::strtol(e.c_str() + colon + 1, &end, 10);
      // Trailing text such as "80x", a missing number and port 0 all drop the entry rather than
      // fall back to the default port.
      if (!end || *end || p <= 0 || p > 65535) continue;
      port = static_cast<uint16_t>(p);
    }
    resolve(host, port, false, out);
  }
  return out;
}

DpGuid randomGuid() {
  std::random_device rd;
  DpGuid g;
  for (int i = 0; i < 16; i += 4) {
    uint32_t r = rd();
    std::memcpy(g.b + i, &r, 4);
  }
  return g;
}

// ---- OutQueue ----

void OutQueue::push(const std::vector<uint8_t>& frame) {
  if (frame.empty()) return;
  // A frame stays whole in one block: a block's end is a frame's end.
  if (blocks_.empty() || blocks_.back().size() + frame.size() > kBlock) {
    blocks_.emplace_back();
    // Reserved up front, so appending never moves the bytes of a block. A frame larger than kBlock
    // gets a block of its own.
    blocks_.back().reserve(std::max(kBlock, frame.size()));
  }
  blocks_.back().insert(blocks_.back().end(), frame.begin(), frame.end());
  pending_ += frame.size();
}

const uint8_t* OutQueue::front(size_t* n) const {
  if (blocks_.empty()) {
    *n = 0;
    return nullptr;
  }
  *n = blocks_.front().size() - head_;
  return blocks_.front().data() + head_;
}

// Counts against the front block only, so it must follow the front() call whose bytes were sent,
// before the front changes.
void OutQueue::sent(size_t n) {
  if (blocks_.empty()) return;
  n = std::min(n, blocks_.front().size() - head_);
  head_ += n;
  pending_ -= n;
  if (head_ == blocks_.front().size()) {
    blocks_.pop_front();
    head_ = 0;
  }
}

// Keeps the unsent rest of a half-sent frame, without which the peer would misread whatever is
// pushed next. With frames of 40, 20 and 100 bytes and head_ at 50, end goes 0, 40, 60: the third
// frame is cut and 10 bytes stay pending. With head_ at 40 a frame has just ended, and nothing is
// kept.
void OutQueue::dropUnbegun() {
  if (head_ == 0) {
    clear();
    return;
  }
  // The front block starts with a frame: its frames are walked to the end of the one begun.
  std::vector<uint8_t>& b = blocks_.front();
  size_t end = 0;
  while (end < head_ && end + 4 <= b.size()) {
    // The length is little-endian and leaves out its own four bytes, hence the 4 added below.
    const uint32_t len = uint32_t(b[end]) | uint32_t(b[end + 1]) << 8 | uint32_t(b[end + 2]) << 16 |
                         uint32_t(b[end + 3]) << 24;
    end += 4 + size_t(len);
  }
  end = std::min(end, b.size());
  b.resize(end);
  blocks_.erase(blocks_.begin() + 1, blocks_.end());
  pending_ = end - head_;
  if (pending_ == 0) clear();
}

void OutQueue::clear() {
  blocks_.clear();
  head_ = pending_ = 0;
}

// ---- Conn ----

Conn::~Conn() {
  if (fd >= 0) ::close(fd);
}

// Records a long gap before lastSent is overwritten. Otherwise the first send after a stall would
// hide it from sessionLost, which uses the gap to explain why the host closed.
void Conn::sentAt(uint64_t now) {
  if (now - lastSent > kDpKeepAliveTimeoutMs * 3 / 4) {
    silentFor = now - lastSent;
    silenceEnded = now;
  }
  lastSent = now;
}

// ---- Connecting, reading and writing ----

std::unique_ptr<Conn> TcpPlay::dial(const Address& to) {
  const int fd = ::socket(to.addr.ss_family, SOCK_STREAM, 0);
  if (fd < 0) return nullptr;
  auto c = std::make_unique<Conn>();
  c->fd = fd;  // closed with the connection from here on
  c->where = to;
  if (!setNonBlocking(fd)) return nullptr;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to.addr), to.len) != 0) {
    if (errno != EINPROGRESS) return nullptr;
    // The connect is still under way: flush sends nothing until service sees it finish, but frames
    // may already be queued.
    c->connecting = true;
  }
  c->opened = c->lastHeard = c->lastSent = nowMs();
  return c;
}

void TcpPlay::queue(Conn& c, const std::vector<uint8_t>& frame) {
  // Frames for a connection that is ending are discarded silently. In HOST_FAREWELL nothing may
  // follow the Leave frame.
  if (c.dead || c.sendBroken || c.role == Role::HOST_FAREWELL) return;
  if (c.pending() + frame.size() > kDpMaxQueuedOut) {
    // The peer reads nothing of what waits: it is not kept waiting for ever, nor its queue grown.
    if (c.role == Role::HOST_MEMBER) {
      // Only marks the connection dead with its reason; the farewell is sent when reapMember runs.
      // Nothing is erased here, so callers may be looping over conns_.
      dropMember(c, dpwire::kLeaveSlowReader);
    } else {
      c.dead = true;
      c.stalledPeer = true;
    }
    return;
  }
  c.out.push(frame);
}

void TcpPlay::flush(Conn& c) {
  peakPendingOut_ = std::max<uint64_t>(peakPendingOut_, c.pending());
  while (!c.dead && !c.connecting && !c.sendBroken && !c.out.empty()) {
    size_t n = 0;
    const uint8_t* p = c.out.front(&n);
    // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which by default ends
    // the process.
    ssize_t w = ::send(c.fd, p, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == ECONNRESET || errno == EPIPE) {
        // The peer's close met on a send: with the reads bounded per pass, a send may come first,
        // before what the peer sent ahead of its close has been read.
        c.endedByPeer = c.sendBroken = true;
        c.sendBrokenAt = nowMs();
        c.out.clear();
      } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        c.dead = true;
      }
      // When the socket is full, the rest stays queued for a later flush.
      break;
    }
    c.out.sent(static_cast<size_t>(w));
    c.sentAt(nowMs());
  }
  // Also reached when the queue was cleared above, so a reply that can no longer be sent does not
  // hold the connection open.
  if (c.out.empty() && c.closeWhenFlushed) c.dead = true;
}

void TcpPlay::service(Conn& c) {
  if (c.dead) return;
  if (c.connecting) {
    pollfd p{c.fd, POLLOUT, 0};
    // A zero timeout: an unfinished connect is looked at again on the next pass.
    if (::poll(&p, 1, 0) <= 0) return;
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connect makes the socket ready too, so only SO_ERROR tells success from failure.
    if (getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      c.dead = true;
      return;
    }
    c.connecting = false;
  }
  // A bounded share per pass: the connections are read in turn, and none can keep the others
  // (or the caller) waiting however fast it sends.
  uint8_t buf[16384];
  size_t taken = 0;
  while (!c.dead && taken < kDpReadPerPass) {
    ssize_t n = ::recv(c.fd, buf, std::min(sizeof buf, kDpReadPerPass - taken), 0);
    if (n == 0) {
      c.dead = c.endedByPeer = true;
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) c.dead = c.endedByPeer = true;
      break;
    }
    taken += static_cast<size_t>(n);
    // Any byte at all, even part of a frame, takes the connection off the list of victims in
    // admitWaiting.
    c.heard += static_cast<size_t>(n);
    c.lastHeard = nowMs();
    c.in.insert(c.in.end(), buf, buf + n);
    size_t at = 0;
    // Handles every whole frame read so far; 100 bytes holding two frames of 40 leave 20 for the
    // next read. Handlers must not change c.in, since at is an offset into it. Once one marks the
    // connection dead, the frames behind it are ignored.
    while (!c.dead) {
      dpwire::FrameView f;
      dpwire::Split s = dpwire::splitFrame(c.in.data() + at, c.in.size() - at, f);
      if (s == dpwire::Split::NEED_MORE) break;
      if (s == dpwire::Split::BAD) {
        c.dead = true;
        break;
      }
      handleFrame(c, f);
      at += f.total;
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(at));
  }
  // Replies queued by the handlers go out in the same pass.
  flush(c);
}

}  // namespace dptcp
