// The TCP/IP provider with both ends in this process, on 127.0.0.1 and a port the system picks.
#include "platform/dplay/tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dplay/wire.h"
#include "platform/host/options.h"

namespace {

uint64_t g_now = 1000000;
uint64_t fakeNow() { return g_now; }

const DpGuid kApp = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

uint64_t realMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct Found {
  std::vector<DPSESSIONDESC2> sessions;
  std::vector<std::string> names;
  int timeouts = 0;
};

bool collect(const DPSESSIONDESC2* s, uint32_t*, uint32_t flags, void* ctx) {
  auto* f = static_cast<Found*>(ctx);
  if (flags & DPESC_TIMEDOUT) {
    ++f->timeouts;
    return false;
  }
  f->sessions.push_back(*s);
  f->names.push_back(s->lpszSessionName ? s->lpszSessionName : "");
  return true;
}

bool collectPlayers(DPID id, uint32_t, const DPNAME*, uint32_t, void* ctx) {
  static_cast<std::vector<DPID>*>(ctx)->push_back(id);
  return true;
}

struct Got {
  DpResult r = DPERR_NOMESSAGES;
  DPID from = 0, to = 0;
  std::vector<uint8_t> bytes;
  uint32_t type() const {
    uint32_t t = 0;
    if (bytes.size() >= 4) std::memcpy(&t, bytes.data(), 4);
    return t;
  }
};

// Standard error captured over a stretch of a test, and given back however the test ends (an
// ASSERT returns early): a capture left open aborts the next one, and every later test with it.
class StderrCapture {
 public:
  StderrCapture() { testing::internal::CaptureStderr(); }
  ~StderrCapture() {
    if (!taken_) testing::internal::GetCapturedStderr();
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // What was written since; the capture ends.
  std::string text() {
    taken_ = true;
    return testing::internal::GetCapturedStderr();
  }

 private:
  bool taken_ = false;
};

// The frames of a raw connection, one at a time.
struct RawReader {
  explicit RawReader(int f) : fd(f) {}
  int fd;
  std::vector<uint8_t> in;
  uint32_t kind = 0;
  std::vector<uint8_t> payload;
  // The next frame into kind and payload; false when none came by `end` or the peer closed.
  bool next(uint64_t end) {
    for (;;) {
      dpwire::FrameView f;
      if (dpwire::splitFrame(in.data(), in.size(), f) == dpwire::Split::FRAME) {
        kind = f.kind;
        payload.assign(f.payload, f.payload + f.size);
        in.erase(in.begin(), in.begin() + long(f.total));
        return true;
      }
      if (realMs() >= end) return false;
      pollfd pf{fd, POLLIN, 0};
      if (::poll(&pf, 1, 20) <= 0) continue;
      uint8_t b[4096];
      const ssize_t n = ::recv(fd, b, sizeof b, 0);
      if (n <= 0) return false;
      in.insert(in.end(), b, b + n);
    }
  }
};

uint32_t rawFrameKind(int fd, uint64_t end) {
  RawReader r(fd);
  return r.next(end) ? r.kind : 0;
}

// A host over raw sockets, in a thread of the test: it answers a search, accepts a join (its
// roster holds its own player 0x500), runs `afterJoin` on the member's connection and closes it.
// Then it either still holds the session (it answers searches until it is stopped) or is gone
// (it stops listening). Stopped and joined however the test ends.
class RawHost {
 public:
  static constexpr DPID kPlayer = 0x500;
  enum Then { STAYS, GONE };
  using AfterJoin = std::function<void(int fd, const std::atomic<bool>& stop)>;

  RawHost(AfterJoin afterJoin, Then then, int receiveBuffer = 0) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer) setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, afterJoin, then] { run(afterJoin, then); });
  }
  ~RawHost() {
    stop();
    if (listener_ >= 0) ::close(listener_);
  }
  uint16_t port() const { return port_; }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  static constexpr DpGuid kInstance = {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}};

  int acceptOne() {
    while (!stop_) {
      pollfd pf{listener_, POLLIN, 0};
      if (::poll(&pf, 1, 20) > 0) return ::accept(listener_, nullptr, nullptr);
    }
    return -1;
  }
  // Answers one search on a new connection; false when it was stopped first.
  bool answerSearch() {
    const int fd = acceptOne();
    if (fd < 0) return false;
    if (rawFrameKind(fd, realMs() + 5000) == dpwire::ENUM_REQUEST) {
      dpwire::EnumReply r;
      r.instance = kInstance;
      r.application = kApp;
      r.flags = DPSESSION_KEEPALIVE;
      r.maxPlayers = 8;
      r.currentPlayers = 1;
      const std::vector<uint8_t> b = dpwire::encode(r);
      ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
    return true;
  }
  void run(const AfterJoin& afterJoin, Then then) {
    if (!answerSearch()) return;
    const int fd = acceptOne();
    if (fd < 0) return;
    if (rawFrameKind(fd, realMs() + 5000) == dpwire::JOIN_REQUEST) {
      std::vector<uint8_t> b = dpwire::encode(dpwire::JoinAccept{DPSESSION_KEEPALIVE, 8});
      dpwire::Roster roster;
      roster.players.push_back({kPlayer, dpwire::kOnHost, "HOST"});
      const std::vector<uint8_t> rb = dpwire::encode(roster);
      b.insert(b.end(), rb.begin(), rb.end());
      ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
      afterJoin(fd, stop_);
    }
    ::close(fd);
    if (then == GONE) {
      ::close(listener_);
      listener_ = -1;
      return;
    }
    while (answerSearch()) {
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class TcpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsClear();
    optionsSet("net-port", "0");
    g_now = 1000000;
    dpTcpSetClock(fakeNow);
  }
  // What a test made is given back however it ends: its session objects, its sockets, the clock
  // and the options.
  void TearDown() override {
    for (DirectPlay* d : objects_) d->Release();
    objects_.clear();
    for (int fd : fds_) ::close(fd);
    fds_.clear();
    dpTcpSetClock(nullptr);
    optionsClear();
  }
  // A socket of the test's own, closed at its end unless closeFd closed it before.
  int own(int fd) {
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }
  void closeFd(int fd) {
    auto it = std::find(fds_.begin(), fds_.end(), fd);
    if (it == fds_.end()) return;
    fds_.erase(it);
    ::close(fd);
  }
  DirectPlay* make() {
    objects_.push_back(dpTcpCreate());
    return objects_.back();
  }
  void drop(DirectPlay* d) {
    objects_.erase(std::find(objects_.begin(), objects_.end(), d));
    d->Release();
  }
  // Every object gets serviced (each call services its own sockets).
  void pumpAll() {
    DPCAPS c{};
    for (DirectPlay* d : objects_) d->GetCaps(&c, 0);
  }
  template <class F>
  bool eventually(F f) {
    uint64_t end = realMs() + 3000;
    while (realMs() < end) {
      pumpAll();
      if (f()) return true;
      ::poll(nullptr, 0, 1);
    }
    return false;
  }
  Got receive(DirectPlay* d, uint32_t flags = DPRECEIVE_ALL, DPID to = 0, uint32_t room = 1024) {
    Got g;
    eventually([&] {
      std::vector<uint8_t> buf(room ? room : 1);
      uint32_t size = room;
      g.to = to;
      g.r = d->Receive(&g.from, &g.to, flags, buf.data(), &size);
      if (g.r == DP_OK) g.bytes.assign(buf.begin(), buf.begin() + size);
      if (g.r == DPERR_BUFFERTOOSMALL) g.bytes.resize(size);
      return g.r != DPERR_NOMESSAGES;
    });
    return g;
  }
  // One receive, at once.
  Got take(DirectPlay* d, uint32_t flags = DPRECEIVE_ALL, DPID to = 0) {
    Got g;
    uint8_t buf[kDpMaxMessage];
    uint32_t size = sizeof buf;
    g.to = to;
    g.r = d->Receive(&g.from, &g.to, flags, buf, &size);
    if (g.r == DP_OK) g.bytes.assign(buf, buf + size);
    return g;
  }
  // The next player message, skipping player create and destroy notices.
  Got data(DirectPlay* d, uint32_t flags = DPRECEIVE_ALL, DPID to = 0) {
    for (;;) {
      Got g = receive(d, flags, to);
      if (g.r == DP_OK && g.from == DPID_SYSMSG &&
          (g.type() == DPSYS_CREATEPLAYERORGROUP || g.type() == DPSYS_DESTROYPLAYERORGROUP))
        continue;
      return g;
    }
  }
  DirectPlay* host(const char* name = "Friday", uint32_t maxPlayers = 23,
                   uint32_t flags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE) {
    DirectPlay* h = make();
    DPSESSIONDESC2 d{};
    d.dwSize = 80;
    d.dwFlags = flags;
    d.guidApplication = kApp;
    d.dwMaxPlayers = maxPlayers;
    d.lpszSessionName = name;
    EXPECT_EQ(h->Open(&d, DPOPEN_CREATE), DP_OK);
    port_ = dpTcpLastListenPort();
    optionsSet("net-hosts", "127.0.0.1:" + std::to_string(port_));
    return h;
  }
  DPID player(DirectPlay* d) {
    DPNAME n{};
    n.lpszShortName = "";
    DPID id = 0;
    EXPECT_EQ(d->CreatePlayer(&id, &n, nullptr, nullptr, 0, 0), DP_OK);
    return id;
  }
  Found search(DirectPlay* d, uint32_t flags = DPENUMSESSIONS_AVAILABLE) {
    Found f;
    DPSESSIONDESC2 filter{};
    filter.guidApplication = kApp;
    EXPECT_EQ(d->EnumSessions(&filter, 300, collect, &f, flags), DP_OK);
    return f;
  }
  DirectPlay* join(DpResult expect = DP_OK, uint32_t flags = DPENUMSESSIONS_AVAILABLE) {
    DirectPlay* c = make();
    Found f = search(c, flags);
    EXPECT_EQ(f.sessions.size(), 1u);
    if (f.sessions.empty()) return c;
    DPSESSIONDESC2 d{};
    d.guidInstance = f.sessions[0].guidInstance;
    EXPECT_EQ(c->Open(&d, DPOPEN_JOIN), expect);
    return c;
  }
  std::vector<DPID> remotes(DirectPlay* d) {
    std::vector<DPID> ids;
    d->EnumPlayers(nullptr, collectPlayers, &ids, DPENUMPLAYERS_REMOTE);
    return ids;
  }
  int rawConnect() {
    int fd = own(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }
  // True once the host has closed the raw connection (whatever it sent before is drained).
  bool closedByHost(int fd) {
    return eventually([&] {
      char buf[4096];
      for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) continue;
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      }
    });
  }

  // A member over a raw connection: joined, with one player (its id in *id). A small receive
  // buffer makes a reader that the host soon finds slow.
  int rawMember(DPID* id, int receiveBuffer = 0) {
    DirectPlay* probe = make();
    Found f = search(probe);
    drop(probe);
    EXPECT_EQ(f.sessions.size(), 1u);
    if (f.sessions.empty()) return -1;
    int fd = own(::socket(AF_INET, SOCK_STREAM, 0));
    if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    dpwire::JoinRequest jr;
    jr.instance = f.sessions[0].guidInstance;
    std::vector<uint8_t> b = dpwire::encode(jr);
    std::vector<uint8_t> c = dpwire::encode(dpwire::PlayerCreate{1, "raw"});
    b.insert(b.end(), c.begin(), c.end());
    EXPECT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    std::vector<uint8_t> in;
    std::vector<DPID> ids;
    EXPECT_TRUE(eventually([&] {
      readPlayersCreated(fd, in, ids);
      return !ids.empty();
    }));
    *id = ids.empty() ? 0 : ids.back();
    return fd;
  }
  // Reads what waits on a raw connection into `in` and appends the ids of the whole
  // player-created frames in it, leaving a partial frame for the next call.
  static void readPlayersCreated(int fd, std::vector<uint8_t>& in, std::vector<DPID>& ids) {
    uint8_t buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;) in.insert(in.end(), buf, buf + n);
    size_t at = 0;
    for (dpwire::FrameView fv; dpwire::splitFrame(in.data() + at, in.size() - at, fv) == dpwire::Split::FRAME;
         at += fv.total) {
      dpwire::PlayerCreated pc;
      if (fv.kind == dpwire::PLAYER_CREATED && dpwire::decode(fv.payload, fv.size, pc)) ids.push_back(pc.id);
    }
    in.erase(in.begin(), in.begin() + long(at));
  }
  // Writes `count` copies of `frame` on a raw connection as fast as it takes them, every object
  // serviced between writes; the copies written (fewer once the host has closed it).
  size_t blast(int fd, const std::vector<uint8_t>& frame, size_t count) {
    std::vector<uint8_t> batch;
    for (int i = 0; i < 512; ++i) batch.insert(batch.end(), frame.begin(), frame.end());
    size_t sent = 0;  // bytes
    for (uint64_t end = realMs() + 5000; sent < count * frame.size() && realMs() < end;) {
      const size_t at = sent % batch.size();
      const size_t n = std::min(batch.size() - at, count * frame.size() - sent);
      ssize_t w = ::send(fd, batch.data() + at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      if (w > 0) sent += size_t(w);
      pumpAll();
    }
    return sent / frame.size();
  }

  // The reason the session-lost message of a client gives, whatever comes before it (negative:
  // none came).
  int lostReason(DirectPlay* c) {
    for (const uint64_t end = realMs() + 10000; realMs() < end;) {
      Got g = receive(c);
      if (g.r == DPERR_BUFFERTOOSMALL) continue;
      if (g.r != DP_OK) return -1;
      if (g.from == DPID_SYSMSG && g.type() == DPSYS_SESSIONLOST) {
        if (g.bytes.size() < 8) return -2;
        uint32_t reason = 0;
        std::memcpy(&reason, g.bytes.data() + 4, 4);
        return int(reason);
      }
    }
    return -3;
  }
  static size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

  std::vector<DirectPlay*> objects_;
  std::vector<int> fds_;
  uint16_t port_ = 0;
  DPCAPS caps_{};
};

TEST_F(TcpTest, SessionPlayersMessagesAndDepartures) {
  DirectPlay* h = host();
  ASSERT_NE(port_, 0);
  DPID hp = player(h);

  DirectPlay* c1 = make();
  Found f = search(c1);
  ASSERT_EQ(f.sessions.size(), 1u);
  EXPECT_EQ(f.names[0], "Friday");
  EXPECT_EQ(f.sessions[0].dwMaxPlayers, 23u);
  EXPECT_EQ(f.sessions[0].dwCurrentPlayers, 1u);
  EXPECT_EQ(f.timeouts, 1);
  DPSESSIONDESC2 jd{};
  jd.guidInstance = f.sessions[0].guidInstance;
  ASSERT_EQ(c1->Open(&jd, DPOPEN_JOIN), DP_OK);
  DPID p1 = player(c1);
  DirectPlay* c2 = join();
  DPID p2 = player(c2);

  ASSERT_TRUE(eventually([&] { return remotes(c1) == std::vector<DPID>{hp, p2}; }));
  ASSERT_TRUE(eventually([&] { return remotes(h) == std::vector<DPID>{p1, p2}; }));
  DPCAPS caps{};
  ASSERT_EQ(c1->GetPlayerCaps(hp, &caps, 0), DP_OK);
  EXPECT_TRUE(caps.dwFlags & DPCAPS_ISHOST);
  ASSERT_EQ(c1->GetPlayerCaps(p2, &caps, 0), DP_OK);
  EXPECT_FALSE(caps.dwFlags & DPCAPS_ISHOST);
  ASSERT_EQ(h->GetCaps(&caps, 0), DP_OK);
  EXPECT_TRUE(caps.dwFlags & DPCAPS_ISHOST);

  // A client's message to everyone goes through the host to the other client.
  ASSERT_EQ(c1->Send(p1, DPID_ALLPLAYERS, DPSEND_HIGHPRIORITY, "all", 3), DP_OK);
  Got g = data(h);
  EXPECT_EQ(g.r, DP_OK);
  EXPECT_EQ(g.from, p1);
  EXPECT_EQ(g.to, hp);
  EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.end()), "all");
  g = data(c2);
  EXPECT_EQ(g.from, p1);
  EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.end()), "all");

  // To one player only; in order; a message too large for the buffer is reported, then dropped.
  ASSERT_EQ(h->Send(hp, p2, 0, "two", 3), DP_OK);
  std::vector<uint8_t> big(100, 7);
  ASSERT_EQ(h->Send(hp, p1, 0, big.data(), 100), DP_OK);
  ASSERT_EQ(h->Send(hp, p1, 0, "after", 5), DP_OK);
  g = data(c2, DPRECEIVE_TOPLAYER, p2);
  EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.end()), "two");
  Got small;
  eventually([&] {
    uint8_t buf[50];  // room for the notices, not for the large message
    uint32_t size = sizeof buf;
    small.to = p1;
    small.r = c1->Receive(&small.from, &small.to, DPRECEIVE_TOPLAYER, buf, &size);
    small.bytes.resize(size);
    bool notice = small.r == DP_OK && small.from == DPID_SYSMSG;
    return small.r != DPERR_NOMESSAGES && !notice;
  });
  EXPECT_EQ(small.r, DPERR_BUFFERTOOSMALL);
  EXPECT_EQ(small.bytes.size(), 100u);
  EXPECT_EQ(small.from, hp);
  g = data(c1);
  EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.end()), "after");

  // Send and receive refuse what is not theirs.
  EXPECT_EQ(c1->Send(p2, hp, 0, "x", 1), DPERR_INVALIDPLAYER);
  EXPECT_EQ(c1->Send(p1, 0xDEAD, 0, "x", 1), DPERR_INVALIDPLAYER);
  EXPECT_EQ(c1->Send(p1, hp, 0, big.data(), kDpMaxMessage + 1), DPERR_SENDTOOBIG);
  EXPECT_EQ(c1->Send(p1, hp, 0, nullptr, 0), DPERR_INVALIDPARAMS);
  DPID other = p2, from = 0;
  uint32_t size = 4;
  uint8_t b4[4];
  EXPECT_EQ(c1->Receive(&from, &other, DPRECEIVE_TOPLAYER, b4, &size), DPERR_INVALIDPLAYER);

  // A client leaves: everyone sees its player go, and its capabilities fail.
  drop(c2);
  Got left;
  ASSERT_TRUE(eventually([&] {
    left = receive(h);
    return left.r == DP_OK && left.from == DPID_SYSMSG && left.type() == DPSYS_DESTROYPLAYERORGROUP;
  }));
  EXPECT_EQ(h->GetPlayerCaps(p2, &caps, 0), DPERR_INVALIDPLAYER);
  ASSERT_TRUE(eventually([&] { return remotes(c1) == std::vector<DPID>{hp}; }));
  EXPECT_EQ(c1->GetPlayerCaps(p2, &caps, 0), DPERR_INVALIDPLAYER);

  // The host leaves: the session is lost on the client, once.
  drop(h);
  ASSERT_TRUE(eventually([&] {
    Got s = receive(c1);
    return s.r == DP_OK && s.from == DPID_SYSMSG && s.type() == DPSYS_SESSIONLOST;
  }));
  EXPECT_EQ(c1->Send(p1, DPID_ALLPLAYERS, 0, "x", 1), DPERR_CONNECTIONLOST);
  uint8_t buf[64];
  size = sizeof buf;
  EXPECT_EQ(c1->Receive(&from, nullptr, DPRECEIVE_ALL, buf, &size), DPERR_NOMESSAGES);
  EXPECT_TRUE(remotes(c1).empty());
}

TEST_F(TcpTest, SessionFullRefusesJoin) {
  DirectPlay* h = host("Two", 2);
  player(h);
  DirectPlay* c1 = join();
  player(c1);
  DirectPlay* probe = make();
  EXPECT_TRUE(search(probe).sessions.empty()) << "a full session is not available";
  join(DPERR_NOCONNECTION, 0);
  EXPECT_EQ(remotes(h).size(), 1u);
}

TEST_F(TcpTest, NoHostFindsNothing) {
  optionsSet("net-hosts", "127.0.0.1:1, ,127.0.0.1:99999,[::1");
  DirectPlay* c = make();
  Found f = search(c);
  EXPECT_TRUE(f.sessions.empty());
  EXPECT_EQ(f.timeouts, 1);
  DPSESSIONDESC2 d{};
  d.guidInstance = kApp;
  EXPECT_EQ(c->Open(&d, DPOPEN_JOIN), DPERR_NOSESSIONS);
  DPID id = 0;
  EXPECT_EQ(c->CreatePlayer(&id, nullptr, nullptr, nullptr, 0, 0), DPERR_NOCONNECTION);
}

std::vector<uint8_t> rawFrame(uint32_t kind, std::vector<uint8_t> payload) {
  uint32_t len = static_cast<uint32_t>(4 + payload.size());
  std::vector<uint8_t> f;
  for (uint32_t v : {len, kind})
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  for (uint8_t b : payload) f.push_back(b);
  return f;
}

TEST_F(TcpTest, HostilePeersAreDroppedAndTheHostCarriesOn) {
  DirectPlay* h = host();
  DPID hp = player(h);
  DirectPlay* probe = make();
  Found f = search(probe);
  ASSERT_EQ(f.sessions.size(), 1u);
  dpwire::JoinRequest jr;
  jr.instance = f.sessions[0].guidInstance;
  std::vector<uint8_t> joinFrame = dpwire::encode(jr);

  struct Case {
    const char* name;
    bool joinFirst;
    std::vector<uint8_t> bytes;
  };
  dpwire::EnumRequest badMagic;
  badMagic.magic = 0x12345678;
  std::vector<uint8_t> spoof = dpwire::encode(dpwire::Data{hp, 0, {'x'}});
  for (const Case& c : {
           Case{"short frame", false, {2, 0, 0, 0, 1, 0}},
           Case{"oversized frame", false, {0xFF, 0xFF, 0xFF, 0x7F, 10, 0, 0, 0}},
           Case{"unknown kind", false, rawFrame(99, {})},
           Case{"roster from a new peer", false, rawFrame(dpwire::ROSTER, {0, 0, 0, 0})},
           Case{"data before the hand-shake", false, spoof},
           Case{"bad magic", false, dpwire::encode(badMagic)},
           Case{"truncated join", false, rawFrame(dpwire::JOIN_REQUEST, {1, 2, 3})},
           Case{"spoofed sender", true, spoof},
           Case{"enumeration after joining", true, dpwire::encode(dpwire::EnumRequest{})},
           Case{"oversized after joining", true, {0, 0, 0, 0x40, 10, 0, 0, 0}},
           Case{"reply kind from a member", true, rawFrame(dpwire::JOIN_ACCEPT, std::vector<uint8_t>(8))},
       }) {
    int fd = rawConnect();
    std::vector<uint8_t> bytes = c.bytes;
    if (c.joinFirst) bytes.insert(bytes.begin(), joinFrame.begin(), joinFrame.end());
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    EXPECT_TRUE(closedByHost(fd)) << c.name;
    closeFd(fd);
  }
  for (;;) {
    uint8_t buf[64];
    uint32_t size = sizeof buf;
    DPID from = 0;
    DpResult r = h->Receive(&from, nullptr, DPRECEIVE_ALL, buf, &size);
    if (r == DPERR_NOMESSAGES) break;
    EXPECT_EQ(from, DPID_SYSMSG) << "nothing from a hostile peer reached the queue";
  }

  DirectPlay* c = join();
  DPID p = player(c);
  ASSERT_EQ(c->Send(p, hp, 0, "ok", 2), DP_OK);
  Got g = data(h);
  EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.end()), "ok");
}

// One connection asking for player after player (21 here) gets the players of one machine and
// no more: the session keeps room for everyone else, and the peer stays connected.
TEST_F(TcpTest, OneConnectionCreatesAtMostOneMachinesPlayers) {
  DirectPlay* h = host();
  player(h);
  DirectPlay* probe = make();
  Found f = search(probe);
  ASSERT_EQ(f.sessions.size(), 1u);
  dpwire::JoinRequest jr;
  jr.instance = f.sessions[0].guidInstance;
  std::vector<uint8_t> bytes = dpwire::encode(jr);
  for (uint32_t nonce = 1; nonce <= 21; ++nonce) {
    std::vector<uint8_t> create = dpwire::encode(dpwire::PlayerCreate{nonce, "EVIL"});
    bytes.insert(bytes.end(), create.begin(), create.end());
  }
  int fd = rawConnect();
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  // Every create is answered: the first two with a player, the rest refused.
  std::vector<uint8_t> in;
  std::vector<DPID> answers;
  ASSERT_TRUE(eventually([&] {
    readPlayersCreated(fd, in, answers);
    return answers.size() >= 21;
  }));
  ASSERT_EQ(answers.size(), 21u);
  EXPECT_NE(answers[0], 0u);
  EXPECT_NE(answers[1], 0u);
  for (size_t i = 2; i < answers.size(); ++i) EXPECT_EQ(answers[i], 0u) << i;
  EXPECT_EQ(remotes(h).size(), 2u);
  // An honest machine still joins and gets its player.
  DirectPlay* c = join();
  player(c);
  EXPECT_TRUE(eventually([&] { return remotes(h).size() == 3; }));
  closeFd(fd);
}

TEST_F(TcpTest, SilentPeersTimeOut) {
  DirectPlay* h = host();
  player(h);
  DirectPlay* c = join();
  DPID p = player(c);
  ASSERT_TRUE(eventually([&] { return remotes(h).size() == 1; }));
  int quiet = rawConnect();
  pumpAll();

  // Only the host runs while the clock jumps: the client and the raw peer have gone silent.
  g_now += kDpKeepAliveTimeoutMs + 1000;
  Got g;
  uint64_t end = realMs() + 3000;
  while (realMs() < end) {
    uint8_t buf[64];
    uint32_t size = sizeof buf;
    g.r = h->Receive(&g.from, nullptr, DPRECEIVE_ALL, buf, &size);
    g.bytes.assign(buf, buf + (g.r == DP_OK ? size : 0));
    if (g.r == DP_OK && g.type() == DPSYS_DESTROYPLAYERORGROUP) break;
  }
  ASSERT_EQ(g.r, DP_OK);
  ASSERT_EQ(g.bytes.size(), 12u);
  uint32_t id = 0;
  std::memcpy(&id, g.bytes.data() + 8, 4);
  EXPECT_EQ(id, p);
  EXPECT_TRUE(remotes(h).empty());
  EXPECT_TRUE(closedByHost(quiet)) << "a peer that never says what it wants";
  closeFd(quiet);
}

// The session-lost message says why: the host dropped this machine after it went silent (it was
// stopped), or the host went away while this machine was talking.
TEST_F(TcpTest, TheSessionLostSaysWhetherTheHostDroppedThisMachine) {
  DirectPlay* h = host();
  player(h);
  DirectPlay* c = join();
  player(c);
  ASSERT_TRUE(eventually([&] { return remotes(h).size() == 1; }));
  // Only the host runs while the clock passes the keep-alive time: the client is stopped.
  StderrCapture capture;
  g_now += kDpKeepAliveTimeoutMs + 1000;
  for (uint64_t end = realMs() + 3000; realMs() < end && !remotes(h).empty();) ::poll(nullptr, 0, 1);
  EXPECT_TRUE(remotes(h).empty());
  EXPECT_EQ(lostReason(c), int(DPSESSIONLOST_DROPPED));
  EXPECT_NE(capture.text().find("dplay: the host dropped this machine, which had sent "
                                                        "nothing for 11.0 s"),
            std::string::npos);
  // A host that goes while the client talks has left.
  DirectPlay* c2 = join();
  player(c2);
  ASSERT_TRUE(eventually([&] { return remotes(h).size() == 1; }));
  drop(h);
  EXPECT_EQ(lostReason(c2), 0);
}

// Connections that never say what they want, from the searcher's own address: searches are
// answered all the same, the silent ones go after the short hand-shake time, a connection that
// began a frame keeps the long one, and the drops make one line on standard error per period.
TEST_F(TcpTest, FloodsOfSilentConnectionsLeaveSearchesAnswered) {
  DirectPlay* h = host();
  player(h);
  DirectPlay* probe = make();
  StderrCapture capture;
  std::vector<int> idle;
  int answered = 0;
  for (int round = 0; round < 8; ++round) {
    for (int k = 0; k < 10; ++k) idle.push_back(rawConnect());
    pumpAll();
    g_now += 250;  // the oldest silent ones have had their chance
    answered += search(probe).sessions.size() == 1 ? 1 : 0;
  }
  EXPECT_EQ(answered, 8);
  // A hand-shake begun (half a frame header) is waited for longer than silence.
  const uint8_t half[] = {8, 0};
  int slow = rawConnect();
  ASSERT_EQ(::send(slow, half, sizeof half, MSG_NOSIGNAL), 2);
  ASSERT_TRUE(eventually([&] { return search(probe).sessions.size() == 1; }));
  g_now += kDpSilentHandshakeMs + 1;
  for (int fd : idle) EXPECT_TRUE(closedByHost(fd));
  pumpAll();
  char c;
  EXPECT_EQ(::recv(slow, &c, 1, MSG_DONTWAIT), -1) << "a peer that began its hand-shake is still connected";
  g_now += kDpHandshakeMs;
  EXPECT_TRUE(closedByHost(slow));
  for (int fd : idle) closeFd(fd);
  closeFd(slow);
  std::string err = capture.text();
  auto lines = [](const std::string& s) {
    size_t n = 0;
    for (size_t at = s.find("dplay: dropped "); at != std::string::npos; at = s.find("dplay: dropped ", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(lines(err), 1u) << err;
  EXPECT_NE(err.find("(the last from 127.0.0.1)"), std::string::npos) << err;
  // A later period says how many went since its line.
  StderrCapture later;
  g_now += kDpDropLogMs;
  int late = rawConnect();
  ASSERT_TRUE(eventually([&] { return search(probe).sessions.size() == 1; }));  // accepted by now
  g_now += kDpSilentHandshakeMs + 1;
  EXPECT_TRUE(closedByHost(late));
  closeFd(late);
  err = later.text();
  EXPECT_EQ(lines(err), 1u) << err;
  EXPECT_NE(err.find("dplay: dropped "), std::string::npos) << err;
}

TEST_F(TcpTest, AMemberThatStopsReadingMakesSendBusy) {
  DirectPlay* h = host();
  DPID hp = player(h);
  DirectPlay* probe = make();
  Found f = search(probe);
  ASSERT_EQ(f.sessions.size(), 1u);
  dpwire::JoinRequest jr;
  jr.instance = f.sessions[0].guidInstance;
  std::vector<uint8_t> hello = dpwire::encode(jr);
  std::vector<uint8_t> create = dpwire::encode(dpwire::PlayerCreate{1, "slow"});
  hello.insert(hello.end(), create.begin(), create.end());
  int fd = rawConnect();
  ASSERT_EQ(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
  std::vector<DPID> ids;
  ASSERT_TRUE(eventually([&] { return (ids = remotes(h)).size() == 1; }));

  std::vector<uint8_t> big(kDpMaxMessage, 1);
  DpResult r = DP_OK;
  for (int i = 0; i < 20000 && r == DP_OK; ++i) r = h->Send(hp, ids[0], 0, big.data(), kDpMaxMessage);
  EXPECT_EQ(r, DPERR_BUSY);
  closeFd(fd);
}

TEST_F(TcpTest, RosterChurnDropsAMemberThatStopsReading) {
  // No keep-alive: only the bound on what is queued for it can end the silent member.
  DirectPlay* h = host("Churn", kDpMaxPlayers, 0);
  player(h);
  DirectPlay* probe = make();
  Found f = search(probe);
  ASSERT_EQ(f.sessions.size(), 1u);
  dpwire::JoinRequest jr;
  jr.instance = f.sessions[0].guidInstance;
  auto member = [&](uint32_t players, const std::string& name) {
    std::vector<uint8_t> b = dpwire::encode(jr);
    for (uint32_t i = 0; i < players; ++i) {
      std::vector<uint8_t> c = dpwire::encode(dpwire::PlayerCreate{i + 1, name});
      b.insert(b.end(), c.begin(), c.end());
    }
    int fd = rawConnect();
    EXPECT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    return fd;
  };
  auto drain = [](int fd) {
    char buf[65536];
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  };
  int slow = member(1, "slow");
  std::vector<DPID> ids;
  ASSERT_TRUE(eventually([&] { return (ids = remotes(h)).size() == 1; }));
  DPID slowId = ids[0];
  // A big roster: 25 machines of two players each (a machine has no more).
  std::vector<int> crowd;
  for (int m = 0; m < 25; ++m) {
    crowd.push_back(member(kDpMaxPlayersPerMachine, std::string(kDpMaxPlayerName, 'c')));
    ASSERT_TRUE(eventually([&] {
      for (int fd : crowd) drain(fd);
      return (ids = remotes(h)).size() == 1 + 2 * crowd.size();
    }));
  }
  int churn = crowd.back();
  // Ids are handed out in order: each destroy and create below makes two roster pushes.
  DPID next = *std::max_element(ids.begin(), ids.end());
  bool dropped = false;
  for (int batch = 0; batch < 60 && !dropped; ++batch) {
    std::vector<uint8_t> b;
    for (int i = 0; i < 100; ++i) {
      std::vector<uint8_t> d = dpwire::encode(dpwire::PlayerDestroy{next++});
      std::vector<uint8_t> c = dpwire::encode(dpwire::PlayerCreate{7, std::string(kDpMaxPlayerName, 'c')});
      b.insert(b.end(), d.begin(), d.end());
      b.insert(b.end(), c.begin(), c.end());
    }
    ASSERT_EQ(::send(churn, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    eventually([&] {
      for (int fd : crowd) drain(fd);
      ids = remotes(h);
      dropped = std::find(ids.begin(), ids.end(), slowId) == ids.end();
      return dropped || std::find(ids.begin(), ids.end(), next) != ids.end();
    });
  }
  EXPECT_TRUE(dropped) << "the host kept queueing for a member that reads nothing";
  closeFd(slow);
  for (int fd : crowd) closeFd(fd);
}

// A member that sends without pause, far more than any game: the host drops it as a departure,
// with one line, holding a bounded queue meanwhile; the flood it addressed to everyone does not
// swamp the other member, and the messages of the others still arrive.
TEST_F(TcpTest, AFloodingMemberIsDroppedAsADepartureAndTheOthersAreStillHeard) {
  DirectPlay* h = host();
  DPID hp = player(h);
  DirectPlay* c = join();
  DPID p = player(c);
  DPID f = 0;
  int fd = rawMember(&f);
  ASSERT_NE(f, 0u);
  ASSERT_TRUE(eventually([&] { return remotes(h).size() == 2 && remotes(c).size() == 2; }));
  StderrCapture capture;
  const std::vector<uint8_t> tiny = dpwire::encode(dpwire::Data{f, DPID_ALLPLAYERS, {1, 2, 3, 4}});
  // Ten times what the host lets a member send at once, and a late honest message either way.
  const size_t written = blast(fd, tiny, 10 * kDpMemberFrameBurst);
  ASSERT_EQ(c->Send(p, hp, 0, "ready", 5), DP_OK);
  ASSERT_EQ(h->Send(hp, p, 0, "go", 2), DP_OK);
  EXPECT_TRUE(closedByHost(fd));
  closeFd(fd);
  EXPECT_GE(written, size_t(kDpMemberFrameBurst));
  bool gone = false, ready = false, go = false;
  ASSERT_TRUE(eventually([&] {
    for (Got g; (g = take(h)).r == DP_OK;) {
      uint32_t id = 0;
      if (g.from == DPID_SYSMSG && g.type() == DPSYS_DESTROYPLAYERORGROUP && g.bytes.size() == 12)
        std::memcpy(&id, g.bytes.data() + 8, 4);
      EXPECT_TRUE(g.from != f || !gone) << "nothing of the flood is read after its departure";
      gone = gone || id == f;
      ready = ready || (g.from == p && std::string(g.bytes.begin(), g.bytes.end()) == "ready");
    }
    for (Got g; (g = take(c)).r == DP_OK;) go = go || (g.from == hp && std::string(g.bytes.begin(), g.bytes.end()) == "go");
    return gone && ready && go;
  }));
  EXPECT_TRUE(eventually([&] { return remotes(h) == std::vector<DPID>{p} && remotes(c) == std::vector<DPID>{hp}; }));
  const DpTcpCounters k = dpTcpCounters(h), kc = dpTcpCounters(c);
  EXPECT_EQ(k.floodDropped, 1u);
  EXPECT_LE(k.peakQueued, kDpMaxQueuedPerSender + 8);
  EXPECT_LE(k.peakQueuedBytes, kDpMaxQueuedBytes);
  EXPECT_LE(kc.peakQueued, kDpMaxQueuedPerSender + 8);
  EXPECT_LE(k.peakPendingOut, kDpMaxRelayOut + 65536u);
  EXPECT_EQ(dpTcpCounters(nullptr).peakQueued, 0u);
  const std::string err = capture.text();
  auto lines = [&](const std::string& s) {
    size_t n = 0;
    for (size_t at = s.find("dplay: dropped 1 member that sent far more than a game does"); at != std::string::npos;
         at = s.find("dplay: dropped", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(lines(err), 1u) << err;
}

// Messages wait in turn per sender: with one sender's lane full (and its oldest gone past the
// bound), another's message is among the next two taken.
TEST_F(TcpTest, ASendersFullLaneHoldsNoOtherSenderBack) {
  DirectPlay* h = host();
  DPID hp = player(h);
  DirectPlay* c = join();
  DPID p = player(c);
  DPID f = 0;
  int fd = rawMember(&f);
  ASSERT_TRUE(eventually([&] { return remotes(h).size() == 2; }));
  while (take(h).r != DPERR_NOMESSAGES) {  // the notices of their coming
  }
  const uint32_t sent = 3 * kDpMaxQueuedPerSender;  // below what gets a member dropped
  static_assert(3 * kDpMaxQueuedPerSender < kDpMemberFrameBurst);
  ASSERT_EQ(blast(fd, dpwire::encode(dpwire::Data{f, hp, {9, 9, 9, 9}}), sent), sent);
  ASSERT_TRUE(eventually([&] {
    const DpTcpCounters k = dpTcpCounters(h);
    return k.overflowed >= sent - kDpMaxQueuedPerSender;
  }));
  ASSERT_EQ(c->Send(p, hp, 0, "mine", 4), DP_OK);
  ASSERT_TRUE(eventually([&] { return dpTcpCounters(h).queued > kDpMaxQueuedPerSender; }));
  int taken = 0;
  Got g;
  do {
    g = receive(h, DPRECEIVE_TOPLAYER, hp);
    ++taken;
  } while (g.r == DP_OK && g.from != p && taken < 3);
  EXPECT_EQ(g.from, p) << taken;
  EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.end()), "mine");
  EXPECT_LE(taken, 2);
  const DpTcpCounters k = dpTcpCounters(h);
  EXPECT_LE(k.peakQueued, kDpMaxQueuedPerSender + 4);
  EXPECT_EQ(k.floodDropped, 0u);
  EXPECT_EQ(remotes(h).size(), 2u) << "a burst below the bound is no flood";
  closeFd(fd);
}

// A member that sends eight car states a frame (all of a race's cars: more than any client
// sends), 36 frames a second for 20 s, is never taken for a flood, nor is its backlog after the
// host has been away 5 s.
TEST_F(TcpTest, AGamesRateIsNoFlood) {
  DirectPlay* h = host();
  DPID hp = player(h);
  DirectPlay* c = join();
  DPID p = player(c);
  ASSERT_TRUE(eventually([&] { return remotes(h).size() == 1; }));
  std::vector<uint8_t> car(198, 5);
  auto frames = [&](int count, bool hostRuns) {
    for (int fr = 0; fr < count; ++fr) {
      g_now += 28;
      for (int k = 0; k < 8; ++k) ASSERT_EQ(c->Send(p, hp, 0, car.data(), uint32_t(car.size())), DP_OK);
      if (!hostRuns) continue;
      while (take(h).r != DPERR_NOMESSAGES) {
      }
    }
  };
  frames(36 * 20, true);
  const DpTcpCounters k = dpTcpCounters(h);
  EXPECT_GE(k.peakMemberFrames, 8u * 30);
  EXPECT_LT(k.peakMemberFrames * 4, kDpMemberFramesPerSecond) << "a wide margin";
  frames(36 * 5, false);
  frames(36, true);
  EXPECT_EQ(remotes(h), std::vector<DPID>{p});
  EXPECT_EQ(dpTcpCounters(h).floodDropped, 0u);
}

// A member's messages to everyone while another member reads slowly: the host queues only a
// bounded amount for the slow one, drops the rest of the relays, and keeps the slow one in.
TEST_F(TcpTest, RelaysToASlowReaderStayBoundedAndDropNobody) {
  DirectPlay* h = host();
  player(h);
  DirectPlay* c = join();
  DPID p = player(c);
  DPID s = 0;
  int slow = rawMember(&s, 4096);
  ASSERT_TRUE(eventually([&] { return remotes(h).size() == 2; }));
  std::vector<uint8_t> big(kDpMaxMessage, 3);
  const std::vector<uint8_t> ping = dpwire::encodePing(dpwire::PING, 1);
  // Rounds of 1.5 MB every 2 s, under the bytes a member may send; the slow one says it lives.
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 190; ++i) {
      while (c->Send(p, DPID_ALLPLAYERS, 0, big.data(), kDpMaxMessage) == DPERR_BUSY) pumpAll();
      while (take(h).r != DPERR_NOMESSAGES) {
      }
    }
    ASSERT_EQ(::send(slow, ping.data(), ping.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ping.size()));
    g_now += 2000;
    pumpAll();
  }
  EXPECT_TRUE(eventually([&] { return dpTcpCounters(c).pendingOut == 0; }));
  const DpTcpCounters k = dpTcpCounters(h);
  EXPECT_EQ(remotes(h).size(), 2u) << "neither the slow reader nor the sender is dropped";
  EXPECT_EQ(k.floodDropped, 0u);
  EXPECT_GT(k.relaysDropped, 0u);
  EXPECT_LE(k.peakPendingOut, kDpMaxRelayOut + kDpMaxMessage + 65536u);
  closeFd(slow);
}

// A member that asks for keep-alive answers without pause, 1900 a second (under the flood bounds),
// and never reads them: they wait for it up to the bound on what may wait for one machine, and it
// is dropped as a slow reader, a departure said in one line, while the other member is still
// heard. When it reads at last, it finds what waited in whole frames, the host's word on why, and
// the end of the connection.
TEST_F(TcpTest, AMemberThatPingsAndNeverReadsIsDroppedAsASlowReader) {
  DirectPlay* h = host();
  DPID hp = player(h);
  DirectPlay* c = join();
  DPID p = player(c);
  DPID s = 0;
  const int fd = rawMember(&s, 4096);
  ASSERT_NE(s, 0u);
  ASSERT_TRUE(eventually([&] { return remotes(h).size() == 2 && remotes(c).size() == 2; }));
  while (take(h).r != DPERR_NOMESSAGES) {
  }
  StderrCapture capture;
  const std::vector<uint8_t> ping = dpwire::encodePing(dpwire::PING, 7);
  std::vector<uint8_t> second;  // a second's pings
  for (int k = 0; k < 1900; ++k) second.insert(second.end(), ping.begin(), ping.end());
  int seconds = 0;
  auto dropped = [&] { return dpTcpCounters(h).slowReadersDropped != 0; };
  for (const uint64_t end = realMs() + 30000; !dropped() && realMs() < end; ++seconds) {
    for (size_t at = 0; at < second.size() && !dropped() && realMs() < end;) {
      const ssize_t w = ::send(fd, second.data() + at, second.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w > 0) at += size_t(w);
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      pumpAll();
    }
    if (!dropped()) g_now += 1000;
  }
  const DpTcpCounters k = dpTcpCounters(h);
  ASSERT_EQ(k.slowReadersDropped, 1u) << seconds << " s of pings";
  EXPECT_EQ(k.floodDropped, 0u);
  EXPECT_LE(k.peakPendingOut, kDpMaxQueuedOut);
  ASSERT_TRUE(eventually([&] { return remotes(h) == std::vector<DPID>{p} && remotes(c) == std::vector<DPID>{hp}; }));
  bool gone = false;
  for (Got g; (g = take(h)).r == DP_OK;)
    if (g.from == DPID_SYSMSG && g.type() == DPSYS_DESTROYPLAYERORGROUP && g.bytes.size() == 12) {
      uint32_t id = 0;
      std::memcpy(&id, g.bytes.data() + 8, 4);
      gone = gone || id == s;
    }
  EXPECT_TRUE(gone) << "the host's player list says it left";
  ASSERT_EQ(c->Send(p, hp, 0, "still", 5), DP_OK);
  Got g = data(h);
  EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.end()), "still");
  const std::string err = capture.text();
  EXPECT_EQ(count(err, "dplay: dropped 1 member that did not read what the host sent"), 1u) << err;
  EXPECT_EQ(count(err, "dplay: "), 1u) << err;

  // It reads at last (the farewell's time stands still on this clock).
  std::vector<uint8_t> in;
  bool ended = false;
  for (const uint64_t end = realMs() + 20000; !ended && realMs() < end;) {
    uint8_t buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) in.insert(in.end(), buf, buf + n);
    ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    pumpAll();
  }
  EXPECT_TRUE(ended);
  size_t at = 0, pongs = 0;
  uint32_t last = 0, reason = 0;
  for (dpwire::FrameView f; at < in.size(); at += f.total) {
    ASSERT_EQ(dpwire::splitFrame(in.data() + at, in.size() - at, f), dpwire::Split::FRAME) << at << " of " << in.size() << [&] {
      std::string t;
      for (size_t i = at >= 24 ? at - 24 : 0; i < in.size(); ++i) t += " " + std::to_string(in[i]);
      return t;
    }();
    last = f.kind;
    pongs += f.kind == dpwire::PONG ? 1 : 0;
    dpwire::Leave bye;
    if (f.kind == dpwire::LEAVE && dpwire::decode(f.payload, f.size, bye)) reason = bye.reason;
  }
  EXPECT_GT(pongs, 1000u);
  EXPECT_EQ(last, uint32_t(dpwire::LEAVE));
  EXPECT_EQ(reason, dpwire::kLeaveSlowReader);
  closeFd(fd);
}

// A machine the host drops for sending far more than a game does is told so: its session-lost
// message gives that reason and its line names it.
TEST_F(TcpTest, AMachineDroppedForFloodingIsToldWhy) {
  DirectPlay* h = host();
  DPID hp = player(h);
  DirectPlay* c = join();
  DPID p = player(c);
  ASSERT_TRUE(eventually([&] { return remotes(h).size() == 1; }));
  StderrCapture capture;
  const uint8_t word[4] = {1, 2, 3, 4};
  DpResult r = DP_OK;
  for (uint32_t k = 0; k < 4 * kDpMemberFrameBurst && r != DPERR_CONNECTIONLOST; ++k) {
    r = c->Send(p, hp, 0, word, sizeof word);
    if (k % 256 == 0) h->GetCaps(&caps_, 0);  // only the host reads
  }
  EXPECT_EQ(lostReason(c), int(DPSESSIONLOST_FLOODED));
  EXPECT_TRUE(remotes(h).empty());
  const std::string err = capture.text();
  EXPECT_EQ(count(err, "dplay: the host dropped this machine, which sent far more than a game does"), 1u) << err;
  EXPECT_EQ(count(err, "dplay: dropped 1 member that sent far more than a game does"), 1u) << err;
}

// A host that sends keep-alives without pause and reads nothing of the answers: the client's
// queue to it stays bounded, and the client leaves the session with a line.
TEST_F(TcpTest, AClientWhoseHostReadsNothingLeavesTheSession) {
  std::vector<uint8_t> pings;
  for (int k = 0; k < 1000; ++k) {
    const std::vector<uint8_t> f = dpwire::encodePing(dpwire::PING, uint32_t(k));
    pings.insert(pings.end(), f.begin(), f.end());
  }
  RawHost raw(
      [&](int fd, const std::atomic<bool>& stop) {
        for (const uint64_t end = realMs() + 20000; !stop && realMs() < end;)
          if (::send(fd, pings.data(), pings.size(), MSG_NOSIGNAL) < 0) break;
      },
      RawHost::GONE, 4096);
  ASSERT_NE(raw.port(), 0);
  optionsSet("net-hosts", "127.0.0.1:" + std::to_string(raw.port()));
  DirectPlay* c = join();
  StderrCapture capture;
  bool lost = false;
  uint64_t peak = 0;
  for (const uint64_t end = realMs() + 20000; !lost && realMs() < end;) {
    uint8_t buf[64];
    uint32_t size = sizeof buf;
    DPID from = 0;
    const DpResult r = c->Receive(&from, nullptr, DPRECEIVE_ALL, buf, &size);
    lost = r == DP_OK && from == DPID_SYSMSG && size >= 8 && buf[0] == DPSYS_SESSIONLOST;
    peak = std::max(peak, dpTcpCounters(c).peakPendingOut);
  }
  raw.stop();
  EXPECT_TRUE(lost);
  EXPECT_LE(peak, kDpMaxQueuedOut);
  const std::string err = capture.text();
  EXPECT_EQ(count(err, "dplay: the host read nothing of what this machine sent for too long"), 1u) << err;
}

// What a client's session-lost message says is the host's farewell, read once: an empty one (the
// host left) ends the reading, so a leave frame after it changes nothing. With no farewell, a host
// that still holds the session closed on this machine, and one that is gone left.
TEST_F(TcpTest, TheHostsFarewellIsItsLastWord) {
  auto join2 = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const auto leave = [](uint32_t reason) { return dpwire::encode(dpwire::Leave{reason}); };
  // Keep-alives behind the farewells: more to read from the socket after them.
  std::vector<uint8_t> more;
  for (int k = 0; k < 8192; ++k) more = join2(std::move(more), dpwire::encodePing(dpwire::PING, uint32_t(k)));
  struct Case {
    const char* name;
    std::vector<uint8_t> last;  // what the host sends after the player's creation, then it closes
    RawHost::Then then;
    int reason;
    const char* line;  // the client's line on standard error (none: no "dplay:" line)
  };
  for (const Case& k : {
           Case{"an empty farewell, then a reason",
                join2(join2(dpwire::encodeLeave(), leave(dpwire::kLeaveSlowReader)), more), RawHost::STAYS, 0, nullptr},
           Case{"a reason, then an empty farewell", join2(join2(leave(dpwire::kLeaveFlooded), dpwire::encodeLeave()), more),
                RawHost::STAYS, int(DPSESSIONLOST_FLOODED), "which sent far more than a game does"},
           Case{"the host closes without a farewell and still holds the session", {}, RawHost::STAYS,
                int(DPSESSIONLOST_CLOSED), "dplay: the host closed this machine's connection without a farewell"},
           Case{"the host closes without a farewell and is gone", {}, RawHost::GONE, 0, nullptr},
       }) {
    SCOPED_TRACE(k.name);
    RawHost raw(
        [&](int fd, const std::atomic<bool>&) {
          RawReader r(fd);
          dpwire::PlayerCreate pc;
          if (!r.next(realMs() + 5000) || r.kind != dpwire::PLAYER_CREATE ||
              !dpwire::decode(r.payload.data(), r.payload.size(), pc))
            return;
          std::vector<uint8_t> b = dpwire::encode(dpwire::PlayerCreated{pc.nonce, 0x600});
          b.insert(b.end(), k.last.begin(), k.last.end());
          ::send(fd, b.data(), b.size(), MSG_NOSIGNAL);
        },
        k.then);
    ASSERT_NE(raw.port(), 0);
    optionsSet("net-hosts", "127.0.0.1:" + std::to_string(raw.port()));
    StderrCapture capture;
    DirectPlay* c = join();
    player(c);
    EXPECT_EQ(lostReason(c), k.reason);
    const std::string err = capture.text();
    if (k.line) {
      EXPECT_EQ(count(err, k.line), 1u) << err;
    } else {
      EXPECT_EQ(count(err, "dplay: "), 0u) << err;
    }
    drop(c);
  }
}

// A client that reads nothing while the host sends to it is dropped as a slow reader. Whether it
// learns why depends on when it reads again: in time, it finds the farewell behind what waited;
// once the host has given up on the farewell (megabytes stood before it), it finds the connection
// closed, and says so while the host still holds the session, or that the host left once it is gone.
TEST_F(TcpTest, AClientDroppedAsASlowReaderLearnsWhy) {
  enum When { IN_TIME, AFTER_THE_FAREWELL, AFTER_THE_HOST };
  struct Case {
    const char* name;
    When reads;
    int reason;
    const char* line;
  };
  for (const Case& k : {
           Case{"reads in time", IN_TIME, int(DPSESSIONLOST_SLOWREADER),
                "dplay: the host dropped this machine, which did not read what the host sent"},
           Case{"reads once the host gave up the farewell", AFTER_THE_FAREWELL, int(DPSESSIONLOST_CLOSED),
                "dplay: the host closed this machine's connection without a farewell, and still holds the session"},
           Case{"reads once the host has gone", AFTER_THE_HOST, 0, nullptr},
       }) {
    SCOPED_TRACE(k.name);
    DirectPlay* h = host();
    DPID hp = player(h);
    DirectPlay* c = join();
    DPID p = player(c);
    ASSERT_TRUE(eventually([&] { return remotes(h).size() == 1 && remotes(c).size() == 1; }));
    StderrCapture capture;
    // Only the host runs: what it sends fills the sockets, then its queue to the client up to the
    // busy bound, and its rosters (players of long names coming and going) past the drop bound.
    std::vector<uint8_t> big(kDpMaxMessage, 4);
    while (h->Send(hp, p, 0, big.data(), uint32_t(big.size())) == DP_OK) {
    }
    std::vector<DPID> crowd;
    const std::string name(kDpMaxPlayerName, 'n');
    DPNAME n{};
    n.lpszShortName = name.c_str();
    for (int k = 0; k < 4000 && dpTcpCounters(h).slowReadersDropped == 0; ++k) {
      DPID id = 0;
      if (crowd.size() < 20 && h->CreatePlayer(&id, &n, nullptr, nullptr, 0, 0) == DP_OK) {
        crowd.push_back(id);
      } else if (!crowd.empty()) {
        ASSERT_EQ(h->DestroyPlayer(crowd.back()), DP_OK);
        crowd.pop_back();
      }
    }
    ASSERT_EQ(dpTcpCounters(h).slowReadersDropped, 1u);
    if (k.reads != IN_TIME) {
      g_now += kDpFarewellMs + 1;
      for (int i = 0; i < 10; ++i) h->GetCaps(&caps_, 0);
    }
    if (k.reads == AFTER_THE_HOST) drop(h);
    EXPECT_EQ(lostReason(c), k.reason);
    const std::string err = capture.text();
    EXPECT_EQ(count(err, "dplay: dropped 1 member that did not read what the host sent"), 1u) << err;
    if (k.line) {
      EXPECT_EQ(count(err, k.line), 1u) << err;
    }
    EXPECT_EQ(count(err, "dplay: the host"), k.line ? 1u : 0u) << err;
    drop(c);
    if (k.reads != AFTER_THE_HOST) drop(h);
  }
}

// A member's messages come before its departure, as it sent them: the player stays listed until
// the last of them has been taken, and the notice of its going follows them. The same for the
// host's messages before it leaves: the session-lost notice comes after them.
TEST_F(TcpTest, ALeaversLastMessagesComeBeforeItsDeparture) {
  DirectPlay* h = host();
  DPID hp = player(h);
  DirectPlay* c = join();
  DPID p = player(c);
  ASSERT_TRUE(eventually([&] { return remotes(h) == std::vector<DPID>{p}; }));
  while (take(h).r != DPERR_NOMESSAGES) {
  }
  const std::vector<std::string> said = {"one", "two", "three", "four", "five"};
  for (const std::string& m : said) ASSERT_EQ(c->Send(p, hp, 0, m.data(), uint32_t(m.size())), DP_OK);
  drop(c);
  // The host reads them and the leave behind them, and takes nothing yet.
  DPCAPS caps{};
  const uint64_t end = realMs() + 200;
  while (realMs() < end) h->GetCaps(&caps, 0);
  EXPECT_EQ(dpTcpCounters(h).queued, said.size());
  for (const std::string& m : said) {
    EXPECT_EQ(remotes(h), std::vector<DPID>{p}) << "listed while " << m << " waits";
    EXPECT_EQ(h->GetPlayerCaps(p, &caps, 0), DP_OK);
    const Got g = take(h);
    EXPECT_EQ(g.r, DP_OK);
    EXPECT_EQ(g.from, p);
    EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.end()), m);
  }
  Got gone = take(h);
  EXPECT_EQ(gone.from, DPID_SYSMSG);
  EXPECT_EQ(gone.type(), DPSYS_DESTROYPLAYERORGROUP);
  EXPECT_TRUE(remotes(h).empty());
  EXPECT_EQ(h->GetPlayerCaps(p, &caps, 0), DPERR_INVALIDPLAYER);

  DirectPlay* c2 = join();
  DPID p2 = player(c2);
  ASSERT_TRUE(eventually([&] { return remotes(c2) == std::vector<DPID>{hp}; }));
  while (take(c2).r != DPERR_NOMESSAGES) {
  }
  for (const std::string& m : said) ASSERT_EQ(h->Send(hp, p2, 0, m.data(), uint32_t(m.size())), DP_OK);
  drop(h);
  const uint64_t end2 = realMs() + 200;
  while (realMs() < end2) c2->GetCaps(&caps, 0);
  for (const std::string& m : said) {
    EXPECT_EQ(remotes(c2), std::vector<DPID>{hp}) << "listed while " << m << " waits";
    const Got g = take(c2);
    EXPECT_EQ(g.from, hp);
    EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.end()), m);
  }
  Got lost = take(c2);
  EXPECT_EQ(lost.from, DPID_SYSMSG);
  EXPECT_EQ(lost.type(), DPSYS_SESSIONLOST);
  EXPECT_TRUE(remotes(c2).empty());
}

// A keep-alive answer is the peer's word: only one that echoes the stamp of this end's last
// keep-alive measures the latency, on this end's own clock. Any other stamp measures nothing.
TEST_F(TcpTest, OnlyAnAnswerToOurKeepAliveMeasuresTheLatency) {
  DirectPlay* h = host();
  player(h);
  DPID m = 0;
  const int fd = rawMember(&m);
  ASSERT_NE(m, 0u);
  DPCAPS caps{};
  auto latency = [&] {
    pumpAll();
    EXPECT_EQ(h->GetPlayerCaps(m, &caps, 0), DP_OK);
    return caps.dwLatency;
  };
  auto pong = [&](uint32_t stamp) {
    const std::vector<uint8_t> f = dpwire::encodePing(dpwire::PONG, stamp);
    ASSERT_EQ(::send(fd, f.data(), f.size(), MSG_NOSIGNAL), ssize_t(f.size()));
    const uint64_t end = realMs() + 50;
    while (realMs() < end) pumpAll();
  };
  const uint32_t now = uint32_t(g_now);
  for (uint32_t stamp : {now + 1, now + 1000, 0u, now - 4000000000u, 0xFFFFFFFFu}) {
    pong(stamp);
    EXPECT_EQ(latency(), 0u) << stamp;
  }
  // The host's own keep-alive, answered 40 ms later.
  g_now += kDpKeepAliveMs;
  pumpAll();
  RawReader r(fd);
  dpwire::Ping ping;
  bool pinged = false;
  while (!pinged && r.next(realMs() + 3000))
    pinged = r.kind == dpwire::PING && dpwire::decode(r.payload.data(), r.payload.size(), ping);
  ASSERT_TRUE(pinged);
  pong(ping.stamp + 1000);
  EXPECT_EQ(latency(), 0u) << "not our stamp";
  g_now += 40;
  pong(ping.stamp);
  EXPECT_EQ(latency(), 20u);
  pong(ping.stamp);  // answered already
  EXPECT_EQ(latency(), 20u);
}

TEST_F(TcpTest, WithoutKeepAliveSilenceIsNotDeparture) {
  DirectPlay* h = host("Calm", 23, 0);
  player(h);
  DirectPlay* c = join();
  player(c);
  ASSERT_TRUE(eventually([&] { return remotes(h).size() == 1; }));
  g_now += 10 * kDpKeepAliveTimeoutMs;
  uint8_t buf[64];
  for (int i = 0; i < 20; ++i) {
    uint32_t size = sizeof buf;
    DPID from = 0;
    h->Receive(&from, nullptr, DPRECEIVE_ALL, buf, &size);
  }
  EXPECT_EQ(remotes(h).size(), 1u);
}

TEST_F(TcpTest, BindAddressIsTheUsersChoice) {
  DirectPlay* h = make();
  DPSESSIONDESC2 d{};
  d.guidApplication = kApp;
  d.lpszSessionName = "x";
  optionsSet("net-bind", "not-an-address");
  EXPECT_NE(h->Open(&d, DPOPEN_CREATE), DP_OK);
  optionsSet("net-bind", "127.0.0.1");
  EXPECT_EQ(h->Open(&d, DPOPEN_CREATE), DP_OK);
  EXPECT_EQ(h->Open(&d, DPOPEN_CREATE), DPERR_ALREADYINITIALIZED);
}

}  // namespace
