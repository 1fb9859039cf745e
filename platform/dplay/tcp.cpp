#include "platform/dplay/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/dplay/wire.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"

namespace {

uint64_t realNowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
uint64_t (*g_clock)() = realNowMs;
uint16_t g_lastListenPort = 0;

struct Address {
  sockaddr_storage addr{};
  socklen_t len = 0;
};

bool setNonBlocking(int fd) {
  int fl = fcntl(fd, F_GETFL, 0);
  return fl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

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

// "127.0.0.1:31637", "[::1]:31637".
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
  return "[" + std::string(text) + "]:" + std::to_string(port);
}

// A search that finds nothing is said once, not at every retry, until one finds a session.
std::string g_saidNotFound;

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

enum class Role {
  HOST_PENDING,   // host side: connected, not yet said what it wants
  HOST_MEMBER,    // host side: a joined machine
  CLIENT_JOINING, // client side: join request sent
  CLIENT_MEMBER,  // client side: the connection to the host
};

struct Conn {
  int fd = -1;
  Role role = Role::HOST_PENDING;
  bool connecting = false;
  bool dead = false;
  bool closeWhenFlushed = false;
  bool endedByPeer = false;  // the peer closed (or broke) the connection without a farewell
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
  size_t outAt = 0;
  uint64_t opened = 0, lastHeard = 0, lastSent = 0;
  // The last long silence of this end (a stopped process) and when it ended: a machine that runs
  // again reads what waited, in several passes, and sends in between before it meets the close.
  uint64_t silentFor = 0, silenceEnded = 0;
  uint32_t latencyMs = 0;
  uint32_t id = 0;  // host side: owner tag of the players this machine created
  bool toldPlayerLimit = false;  // host side: its refusal past kDpMaxPlayersPerMachine was logged
  std::string from;  // host side: the peer's address, without the port
  size_t heard = 0;  // bytes received
  // Host side: what the member may still send, in thousandths of a frame and of a byte; refilled
  // at the member rates up to the bursts (tcp.h).
  int64_t frameCredit = int64_t(kDpMemberFrameBurst) * 1000;
  int64_t byteCredit = int64_t(kDpMemberByteBurst) * 1000;
  uint64_t creditAt = 0;
  bool flooded = false;  // dropped for sending too much
  uint64_t windowAt = 0;  // the second being counted, and what came in it
  uint32_t windowFrames = 0, windowBytes = 0;

  ~Conn() {
    if (fd >= 0) ::close(fd);
  }
  size_t pending() const { return out.size() - outAt; }
  void sentAt(uint64_t now) {
    if (now - lastSent > kDpKeepAliveTimeoutMs * 3 / 4) {
      silentFor = now - lastSent;
      silenceEnded = now;
    }
    lastSent = now;
  }
  void queue(const std::vector<uint8_t>& frame) { out.insert(out.end(), frame.begin(), frame.end()); }
};

struct Player {
  DPID id = 0;
  std::string name;
  bool local = false;
  bool onHost = false;
  uint32_t owner = 0;  // host side: Conn::id of the machine that created it, 0 = the host
};

struct Message {
  DPID from = 0, to = 0;
  std::vector<uint8_t> bytes;
};

// Messages waiting for Receive: one lane per sender, the lanes taken in turn.
class Inbox {
 public:
  void push(Message m) {
    Lane* lane = nullptr;
    for (Lane& l : lanes_)
      if (l.from == m.from) lane = &l;
    if (!lane) {
      lanes_.push_back(Lane{m.from, {}, 0});
      lane = &lanes_.back();
    }
    const size_t cost = keep(m);
    lane->bytes += cost;
    bytes_ += cost;
    ++count_;
    lane->q.push_back(std::move(m));
    // In a game a sender's newer message supersedes its older ones: the oldest go first.
    while (lane->q.size() > kDpMaxQueuedPerSender || lane->bytes > kDpMaxQueuedBytesPerSender) dropOldest(*lane);
    while (count_ > kDpMaxQueued || bytes_ > kDpMaxQueuedBytes) {
      Lane* fullest = &lanes_[0];
      for (Lane& l : lanes_)
        if (l.bytes > fullest->bytes) fullest = &l;
      dropOldest(*fullest);
    }
    peakCount = std::max(peakCount, uint32_t(count_));
    peakBytes = std::max(peakBytes, uint32_t(bytes_));
  }
  // The oldest message for `to` (with toPlayer; else any) of the next lane in turn that has one.
  bool take(bool toPlayer, DPID to, Message& out) {
    // A lane the bound in all emptied goes here.
    for (size_t i = 0; i < lanes_.size();)
      if (lanes_[i].q.empty())
        eraseLane(i);
      else
        ++i;
    for (size_t k = 0; k < lanes_.size(); ++k) {
      const size_t i = (turn_ + k) % lanes_.size();
      Lane& l = lanes_[i];
      for (auto it = l.q.begin(); it != l.q.end(); ++it) {
        if (toPlayer && it->to != to && it->to != 0) continue;
        const size_t cost = keep(*it);
        l.bytes -= cost;
        bytes_ -= cost;
        --count_;
        out = std::move(*it);
        l.q.erase(it);
        turn_ = i + 1;
        if (l.q.empty()) eraseLane(i);  // the next lane moves into its place
        if (turn_ >= lanes_.size()) turn_ = 0;
        return true;
      }
    }
    return false;
  }
  void purge(DPID from) {
    for (size_t i = 0; i < lanes_.size(); ++i) {
      if (lanes_[i].from != from) continue;
      count_ -= lanes_[i].q.size();
      bytes_ -= lanes_[i].bytes;
      eraseLane(i);
      return;
    }
  }
  void clear() {
    lanes_.clear();
    turn_ = count_ = bytes_ = 0;
  }
  uint32_t count() const { return uint32_t(count_); }
  uint32_t bytes() const { return uint32_t(bytes_); }

  uint32_t peakCount = 0, peakBytes = 0;
  uint64_t overflowed = 0;

 private:
  struct Lane {
    DPID from;
    std::deque<Message> q;
    size_t bytes;
  };
  static size_t keep(const Message& m) { return m.bytes.size() + kDpQueuedKeep; }
  // The turn stays with the lane it pointed at (or the one after an erased one).
  void eraseLane(size_t i) {
    lanes_.erase(lanes_.begin() + long(i));
    if (turn_ > i) --turn_;
    if (turn_ >= lanes_.size()) turn_ = 0;
  }
  void dropOldest(Lane& l) {
    const size_t cost = keep(l.q.front());
    l.bytes -= cost;
    bytes_ -= cost;
    --count_;
    l.q.pop_front();
    ++overflowed;
  }

  std::vector<Lane> lanes_;
  size_t turn_ = 0, count_ = 0, bytes_ = 0;
};

struct FoundSession {
  DpGuid instance{};
  Address where;
};

class TcpPlay;
void pumpOthers(TcpPlay* self);
std::vector<TcpPlay*> g_live;  // pumped while one of them waits, so one process can hold both ends

class TcpPlay final : public DirectPlay {
 public:
  TcpPlay() {
    g_live.push_back(this);
    // A session lives on while the program is busy elsewhere (a host on its menu pages still
    // answers searches, joins and keep-alives): every pass of the message queue pumps it.
    static const int hook = win32AddPumpHook([] { pumpOthers(nullptr); });
    (void)hook;
  }
  ~TcpPlay() override {
    Close();
    g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end());
  }
  void Release() override { delete this; }

  DpResult EnumSessions(const DPSESSIONDESC2* filter, uint32_t timeoutMs,
                        DpEnumSessionsCallback callback, void* context, uint32_t flags) override;
  DpResult Open(const DPSESSIONDESC2* desc, uint32_t flags) override;
  DpResult Close() override;
  DpResult CreatePlayer(DPID* id, const DPNAME* name, void*, const void*, uint32_t,
                        uint32_t) override;
  DpResult DestroyPlayer(DPID id) override;
  DpResult EnumPlayers(const DpGuid*, DpEnumPlayersCallback callback, void* context,
                       uint32_t flags) override;
  DpResult GetCaps(DPCAPS* caps, uint32_t flags) override;
  DpResult GetPlayerCaps(DPID id, DPCAPS* caps, uint32_t flags) override;
  DpResult Send(DPID from, DPID to, uint32_t flags, const void* data, uint32_t size) override;
  DpResult Receive(DPID* from, DPID* to, uint32_t flags, void* data, uint32_t* size) override;

  void pump();
  DpTcpCounters counters() const;

 private:
  enum class State { IDLE, HOST, CLIENT, LOST };

  bool waitUntil(uint32_t ms, const std::function<bool()>& done);
  void acceptNew();
  bool admit(Conn& c);
  void noteDropped(const Conn& c);
  void logDrops(bool due);
  bool charge(Conn& c, size_t bytes);
  void logFloods(bool due);
  void service(Conn& c);
  void handleFrame(Conn& c, const dpwire::FrameView& f);
  bool memberFrame(Conn& c, const dpwire::FrameView& f);
  void hostFrame(Conn& c, const dpwire::FrameView& f);
  void clientFrame(Conn& c, const dpwire::FrameView& f);
  void flush(Conn& c);
  void reap();
  void route(DPID from, DPID to, const std::vector<uint8_t>& bytes, const Conn* source);
  void deliverLocal(DPID from, DPID to, const std::vector<uint8_t>& bytes);
  void systemMessage(uint32_t type, DPID player);
  void broadcastRoster();
  void applyRoster(const dpwire::Roster& r);
  Player* findPlayer(DPID id);
  Conn* ownerConn(const Player& p);
  void closeAll(bool tellPeers);

  State state_ = State::IDLE;
  int listenFd_ = -1;
  std::vector<std::unique_ptr<Conn>> conns_;
  std::vector<Player> roster_;
  Inbox inbox_;
  std::vector<FoundSession> found_;
  DpGuid instance_{}, application_{};
  uint32_t sessionFlags_ = 0, maxPlayers_ = 0;
  std::string sessionName_;
  DPID nextId_ = 0;
  uint32_t nextConnId_ = 1;
  uint32_t nonce_ = 0;
  uint32_t dropsUnlogged_ = 0;  // waiting connections dropped since the last line
  uint64_t dropLineAt_ = 0;
  bool dropLined_ = false;
  std::string dropFrom_;  // the address of the last one dropped
  uint32_t floodsUnlogged_ = 0;  // members dropped for flooding since the last line
  uint32_t floods_ = 0;
  uint64_t floodLineAt_ = 0;
  bool floodLined_ = false;
  std::string floodFrom_;
  uint64_t relaysDropped_ = 0;
  uint64_t peakPendingOut_ = 0;
  uint32_t peakMemberFrames_ = 0, peakMemberBytes_ = 0;
  size_t pumpTurn_ = 0;  // the connection a pass of pump starts with
  bool createAnswered_ = false;
  DPID createdId_ = 0;
  DpResult joinRefusal_ = DP_OK;  // the host's reason when it refused a join
};

void pumpOthers(TcpPlay* self) {
  // Copy: a pumped object never creates or releases objects, but stay safe if one does.
  std::vector<TcpPlay*> live = g_live;
  for (TcpPlay* o : live)
    if (o != self && std::find(g_live.begin(), g_live.end(), o) != g_live.end()) o->pump();
}

bool TcpPlay::waitUntil(uint32_t ms, const std::function<bool()>& done) {
  uint64_t deadline = realNowMs() + ms;
  for (;;) {
    pump();
    pumpOthers(this);
    if (done()) return true;
    if (realNowMs() >= deadline) return false;
    ::poll(nullptr, 0, 2);
  }
}

Player* TcpPlay::findPlayer(DPID id) {
  for (Player& p : roster_)
    if (p.id == id) return &p;
  return nullptr;
}

Conn* TcpPlay::ownerConn(const Player& p) {
  if (p.owner == 0) return nullptr;
  for (auto& c : conns_)
    if (c->id == p.owner && !c->dead) return c.get();
  return nullptr;
}

void TcpPlay::systemMessage(uint32_t type, DPID player) {
  Message m;
  m.from = DPID_SYSMSG;
  m.to = 0;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) m.bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(type);
  if (type == DPSYS_CREATEPLAYERORGROUP || type == DPSYS_DESTROYPLAYERORGROUP) {
    put(DPPLAYERTYPE_PLAYER);
    put(player);
  }
  if (type == DPSYS_SESSIONLOST) put(player);  // the reason
  inbox_.push(std::move(m));
}

void TcpPlay::deliverLocal(DPID from, DPID to, const std::vector<uint8_t>& bytes) {
  for (const Player& p : roster_) {
    if (!p.local || p.id == from) continue;
    if (to != DPID_ALLPLAYERS && to != p.id) continue;
    inbox_.push(Message{from, p.id, bytes});
  }
}

// Host: a message from a local player (source null) or from a member machine.
void TcpPlay::route(DPID from, DPID to, const std::vector<uint8_t>& bytes, const Conn* source) {
  deliverLocal(from, to, bytes);
  std::vector<uint8_t> frame = dpwire::encode(dpwire::Data{from, to, bytes});
  for (auto& c : conns_) {
    if (c->dead || c->role != Role::HOST_MEMBER || c.get() == source) continue;
    bool wanted = false;
    for (const Player& p : roster_)
      if (p.owner == c->id && (to == DPID_ALLPLAYERS || to == p.id)) wanted = true;
    if (!wanted) continue;
    if (source) {
      // Another member's message waits only while little does: a flood is not multiplied into
      // every machine's queue, and a slow reader is not dropped for someone else's sending.
      if (c->pending() > kDpMaxRelayOut)
        ++relaysDropped_;
      else
        c->queue(frame);
      continue;
    }
    // A machine that stopped reading while this one keeps sending is dropped, not buffered for ever.
    if (c->pending() > 4 * kDpMaxPendingOut)
      c->dead = true;
    else
      c->queue(frame);
  }
}

void TcpPlay::broadcastRoster() {
  dpwire::Roster r;
  for (const Player& p : roster_) r.players.push_back({p.id, p.onHost ? dpwire::kOnHost : 0, p.name});
  std::vector<uint8_t> frame = dpwire::encode(r);
  for (auto& c : conns_) {
    if (c->dead || c->role != Role::HOST_MEMBER) continue;
    // Members can make the roster change without end; one that stopped reading is dropped.
    if (c->pending() > 4 * kDpMaxPendingOut)
      c->dead = true;
    else
      c->queue(frame);
  }
}

void TcpPlay::applyRoster(const dpwire::Roster& r) {
  std::vector<Player> next;
  for (const dpwire::RosterEntry& e : r.players) {
    Player p;
    p.id = e.id;
    p.name = e.name;
    p.onHost = (e.flags & dpwire::kOnHost) != 0;
    Player* old = findPlayer(e.id);
    // The create reply comes before the roster that holds the new local player.
    bool mine = createAnswered_ && createdId_ == e.id;
    p.local = (old && old->local) || mine;
    if (!old && !p.local) systemMessage(DPSYS_CREATEPLAYERORGROUP, e.id);
    next.push_back(std::move(p));
  }
  for (const Player& p : roster_) {
    bool still = false;
    for (const Player& n : next) still = still || n.id == p.id;
    if (still) continue;
    if (p.local) {
      next.push_back(p);  // the host answers for it in a later roster
      continue;
    }
    systemMessage(DPSYS_DESTROYPLAYERORGROUP, p.id);
  }
  roster_ = std::move(next);
}

std::string numericAddress(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  return text;
}

// A connection that has not yet said what it wants is waiting. Honest machines say it in their
// first bytes, so a search or a join is served at once; silent connections hold only a few
// places per address, and a newcomer takes the place of the oldest silent one once that one had
// its fair chance. A flood from one address then churns its own places and not the session's.
bool TcpPlay::admit(Conn& c) {
  service(c);
  if (c.dead || c.role != Role::HOST_PENDING || c.closeWhenFlushed) return true;
  constexpr uint64_t kFairChanceMs = 200;
  const uint64_t now = g_clock();
  size_t sameAddress = 0, waiting = 0;
  Conn* oldestHere = nullptr;
  Conn* oldestAny = nullptr;
  for (auto& o : conns_) {
    if (o.get() == &c || o->dead || o->role != Role::HOST_PENDING || o->closeWhenFlushed) continue;
    ++waiting;
    const bool here = o->from == c.from;
    sameAddress += here ? 1 : 0;
    if (o->heard != 0 || now - o->opened < kFairChanceMs) continue;
    if (here && (!oldestHere || o->opened < oldestHere->opened)) oldestHere = o.get();
    if (!oldestAny || o->opened < oldestAny->opened) oldestAny = o.get();
  }
  Conn* victim = nullptr;
  if (sameAddress >= kDpMaxWaitingPerAddress) {
    if (!oldestHere) return false;
    victim = oldestHere;
  } else if (waiting >= kDpMaxWaiting) {
    if (!oldestAny) return false;
    victim = oldestAny;
  }
  if (victim) {
    victim->dead = true;
    noteDropped(*victim);
  }
  return true;
}

void TcpPlay::noteDropped(const Conn& c) {
  ++dropsUnlogged_;
  dropFrom_ = c.from;
  logDrops(false);
}

// One line on standard error when waiting connections are dropped, then at most one per
// kDpDropLogMs with the count since the last.
void TcpPlay::logDrops(bool due) {
  if (dropsUnlogged_ == 0) return;
  const uint64_t now = g_clock();
  if (dropLined_ && now - dropLineAt_ < kDpDropLogMs) return;
  if (due && !dropLined_) return;
  std::fprintf(stderr,
               "dplay: dropped %u connection%s that sent nothing in time or came too many at once (the "
               "last from %s)\n",
               dropsUnlogged_, dropsUnlogged_ == 1 ? "" : "s", dropFrom_.c_str());
  std::fflush(stderr);
  dropsUnlogged_ = 0;
  dropLineAt_ = now;
  dropLined_ = true;
}

// Takes one frame of `bytes` from a member's credit; false once the member has sent far more than
// a game does (its credit spent).
bool TcpPlay::charge(Conn& c, size_t bytes) {
  const uint64_t now = g_clock();
  if (c.creditAt == 0 || now < c.creditAt) c.creditAt = now;
  const int64_t ms = int64_t(std::min<uint64_t>(now - c.creditAt, 3600000));
  c.creditAt = now;
  if (now - c.windowAt >= 1000) {
    c.windowAt = now;
    c.windowFrames = c.windowBytes = 0;
  }
  ++c.windowFrames;
  c.windowBytes += uint32_t(bytes);
  peakMemberFrames_ = std::max(peakMemberFrames_, c.windowFrames);
  peakMemberBytes_ = std::max(peakMemberBytes_, c.windowBytes);
  c.frameCredit = std::min(c.frameCredit + ms * kDpMemberFramesPerSecond, int64_t(kDpMemberFrameBurst) * 1000) - 1000;
  c.byteCredit = std::min(c.byteCredit + ms * int64_t(kDpMemberBytesPerSecond), int64_t(kDpMemberByteBurst) * 1000) -
                 int64_t(bytes) * 1000;
  return c.frameCredit >= 0 && c.byteCredit >= 0;
}

// One line on standard error when a member is dropped for flooding, then at most one per
// kDpDropLogMs with the count since the last.
void TcpPlay::logFloods(bool due) {
  if (floodsUnlogged_ == 0) return;
  const uint64_t now = g_clock();
  if (floodLined_ && now - floodLineAt_ < kDpDropLogMs) return;
  if (due && !floodLined_) return;
  std::fprintf(stderr,
               "dplay: dropped %u member%s that sent far more than a game does (over %u messages or %u KB a "
               "second; the last from %s)\n",
               floodsUnlogged_, floodsUnlogged_ == 1 ? "" : "s", unsigned(kDpMemberFramesPerSecond),
               unsigned(kDpMemberBytesPerSecond >> 10), floodFrom_.c_str());
  std::fflush(stderr);
  floodsUnlogged_ = 0;
  floodLineAt_ = now;
  floodLined_ = true;
}

void TcpPlay::acceptNew() {
  for (int n = 0; n < 64; ++n) {
    sockaddr_storage peer{};
    socklen_t peerLen = sizeof peer;
    int fd = ::accept(listenFd_, reinterpret_cast<sockaddr*>(&peer), &peerLen);
    if (fd < 0) return;
    size_t members = 0;
    for (auto& c : conns_) members += c->role == Role::HOST_MEMBER ? 1 : 0;
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    c->from = numericAddress(peer);
    // Bounded: a flood of connections cannot grow the host's tables.
    if (members >= kDpMaxPlayers || !setNonBlocking(fd)) {
      noteDropped(*c);
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    c->role = Role::HOST_PENDING;
    c->opened = c->lastHeard = c->lastSent = g_clock();
    c->id = nextConnId_++;
    Conn* raw = c.get();
    conns_.push_back(std::move(c));
    if (!admit(*raw)) {
      raw->dead = true;
      noteDropped(*raw);
    }
  }
}

void TcpPlay::flush(Conn& c) {
  peakPendingOut_ = std::max<uint64_t>(peakPendingOut_, c.pending());
  while (!c.dead && !c.connecting && c.pending() > 0) {
    ssize_t n = ::send(c.fd, c.out.data() + c.outAt, c.pending(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) c.dead = true;
      // The peer's close met on a send: with the reads bounded per pass, a send may come first.
      if (errno == ECONNRESET || errno == EPIPE) c.endedByPeer = true;
      break;
    }
    c.outAt += static_cast<size_t>(n);
    c.sentAt(g_clock());
  }
  if (c.outAt == c.out.size()) {
    c.out.clear();
    c.outAt = 0;
    if (c.closeWhenFlushed) c.dead = true;
  } else if (c.outAt > 65536) {
    c.out.erase(c.out.begin(), c.out.begin() + static_cast<long>(c.outAt));
    c.outAt = 0;
  }
}

void TcpPlay::service(Conn& c) {
  if (c.dead) return;
  if (c.connecting) {
    pollfd p{c.fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    int err = 0;
    socklen_t len = sizeof err;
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
    c.heard += static_cast<size_t>(n);
    c.lastHeard = g_clock();
    c.in.insert(c.in.end(), buf, buf + n);
    size_t at = 0;
    while (!c.dead) {
      dpwire::FrameView f;
      dpwire::Split s = dpwire::splitFrame(c.in.data() + at, c.in.size() - at, f);
      if (s == dpwire::Split::NEED_MORE) break;
      if (s == dpwire::Split::BAD) {
        c.dead = true;
        break;
      }
      if (c.role == Role::HOST_MEMBER && !charge(c, f.total)) {
        c.dead = c.flooded = true;
        break;
      }
      handleFrame(c, f);
      at += f.total;
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(at));
  }
  flush(c);
}

void TcpPlay::handleFrame(Conn& c, const dpwire::FrameView& f) {
  if (c.closeWhenFlushed) return;  // answered already; the rest is ignored
  if (c.role == Role::HOST_PENDING || c.role == Role::HOST_MEMBER)
    hostFrame(c, f);
  else
    clientFrame(c, f);
}

// Keep-alive and leave frames mean the same from either side of a member connection. True when
// the frame was one of them (a malformed one drops the peer).
bool TcpPlay::memberFrame(Conn& c, const dpwire::FrameView& f) {
  using namespace dpwire;
  switch (f.kind) {
    case PING: {
      Ping m;
      if (decode(f.payload, f.size, m))
        c.queue(encodePing(PONG, m.stamp));
      else
        c.dead = true;
      return true;
    }
    case PONG: {
      Ping m;
      if (decode(f.payload, f.size, m))
        c.latencyMs = static_cast<uint32_t>((static_cast<uint32_t>(g_clock()) - m.stamp) / 2);
      else
        c.dead = true;
      return true;
    }
    case LEAVE:
      c.dead = true;  // malformed or not, the peer goes
      return true;
    default:
      return false;
  }
}

void TcpPlay::hostFrame(Conn& c, const dpwire::FrameView& f) {
  using namespace dpwire;
  if (c.role == Role::HOST_PENDING) {
    if (f.kind == ENUM_REQUEST) {
      EnumRequest m;
      if (!decode(f.payload, f.size, m) || m.magic != kMagic || m.version != kVersion) {
        c.dead = true;
        return;
      }
      if (m.application == application_) {
        EnumReply r;
        r.instance = instance_;
        r.application = application_;
        r.flags = sessionFlags_;
        r.maxPlayers = maxPlayers_;
        r.currentPlayers = static_cast<uint32_t>(roster_.size());
        r.name = sessionName_;
        c.queue(encode(r));
      }
      c.closeWhenFlushed = true;
      return;
    }
    if (f.kind == JOIN_REQUEST) {
      JoinRequest m;
      if (!decode(f.payload, f.size, m) || m.magic != kMagic || m.version != kVersion) {
        c.dead = true;
        return;
      }
      size_t members = 0;
      for (auto& o : conns_) members += o->role == Role::HOST_MEMBER && !o->dead;
      if (!(m.instance == instance_)) {
        c.queue(encode(JoinRefuse{DPERR_NOSESSIONS}));
        c.closeWhenFlushed = true;
      } else if (members + 1 >= maxPlayers_ || roster_.size() >= maxPlayers_) {
        c.queue(encode(JoinRefuse{DPERR_CANTCREATEPLAYER}));
        c.closeWhenFlushed = true;
      } else {
        c.role = Role::HOST_MEMBER;
        c.queue(encode(JoinAccept{sessionFlags_, maxPlayers_}));
        dpwire::Roster r;
        for (const Player& p : roster_)
          r.players.push_back({p.id, p.onHost ? kOnHost : 0, p.name});
        c.queue(encode(r));
      }
      return;
    }
    c.dead = true;  // nothing else is allowed before a hand-shake
    return;
  }
  if (memberFrame(c, f)) return;
  switch (f.kind) {
    case PLAYER_CREATE: {
      PlayerCreate m;
      if (!decode(f.payload, f.size, m)) break;
      size_t own = 0;
      for (const Player& p : roster_) own += p.owner == c.id;
      // A machine has the players of one screen: one connection cannot fill the session.
      if (own >= kDpMaxPlayersPerMachine && !c.toldPlayerLimit) {
        c.toldPlayerLimit = true;
        std::fprintf(stderr, "dplay: a machine asked for more than %u players; refused\n",
                     unsigned(kDpMaxPlayersPerMachine));
      }
      if (roster_.size() >= maxPlayers_ || own >= kDpMaxPlayersPerMachine) {
        c.queue(encode(PlayerCreated{m.nonce, 0}));
        return;
      }
      Player p;
      p.id = nextId_++;
      p.name = m.name;
      p.owner = c.id;
      roster_.push_back(p);
      c.queue(encode(PlayerCreated{m.nonce, p.id}));
      broadcastRoster();
      systemMessage(DPSYS_CREATEPLAYERORGROUP, p.id);
      return;
    }
    case PLAYER_DESTROY: {
      PlayerDestroy m;
      if (!decode(f.payload, f.size, m)) break;
      Player* p = findPlayer(m.id);
      if (p && p->owner == c.id) {
        roster_.erase(roster_.begin() + (p - roster_.data()));
        broadcastRoster();
        systemMessage(DPSYS_DESTROYPLAYERORGROUP, m.id);
      }
      return;
    }
    case DATA: {
      Data m;
      if (!decode(f.payload, f.size, m)) break;
      Player* p = findPlayer(m.from);
      if (!p || p->owner != c.id) break;  // a machine speaks only for its own players
      if (m.to != DPID_ALLPLAYERS && !findPlayer(m.to)) return;  // left meanwhile
      route(m.from, m.to, m.bytes, &c);
      return;
    }
    default:
      break;
  }
  c.dead = true;  // malformed or not a member's kind: the peer is dropped
}

void TcpPlay::clientFrame(Conn& c, const dpwire::FrameView& f) {
  using namespace dpwire;
  if (c.role == Role::CLIENT_JOINING) {
    if (f.kind == JOIN_ACCEPT) {
      JoinAccept m;
      if (!decode(f.payload, f.size, m)) {
        c.dead = true;
        return;
      }
      sessionFlags_ = m.flags;
      maxPlayers_ = m.maxPlayers;
      c.role = Role::CLIENT_MEMBER;
      return;
    }
    JoinRefuse no;
    if (f.kind == JOIN_REFUSE && decode(f.payload, f.size, no)) joinRefusal_ = no.reason ? DpResult(no.reason) : DPERR_GENERIC;
    c.dead = true;  // a refusal, or anything else
    return;
  }
  if (memberFrame(c, f)) return;
  switch (f.kind) {
    case ROSTER: {
      Roster m;
      if (!decode(f.payload, f.size, m)) break;
      applyRoster(m);
      return;
    }
    case PLAYER_CREATED: {
      PlayerCreated m;
      if (!decode(f.payload, f.size, m)) break;
      if (m.nonce == nonce_ && !createAnswered_) {
        createAnswered_ = true;
        createdId_ = m.id;
      }
      return;
    }
    case DATA: {
      Data m;
      if (!decode(f.payload, f.size, m)) break;
      Player* p = findPlayer(m.from);
      if (!p || p->local) return;  // from a player that left, or a stale echo
      deliverLocal(m.from, m.to, m.bytes);
      return;
    }
    default:
      break;
  }
  c.dead = true;
}

void TcpPlay::reap() {
  for (size_t i = 0; i < conns_.size();) {
    Conn& c = *conns_[i];
    if (!c.dead) {
      ++i;
      continue;
    }
    if (c.role == Role::HOST_MEMBER) {
      std::vector<DPID> gone;
      for (const Player& p : roster_)
        if (p.owner == c.id) gone.push_back(p.id);
      if (c.flooded) {
        // What it sent is nobody's to read; it leaves as any departure does.
        for (DPID id : gone) inbox_.purge(id);
        ++floods_;
        ++floodsUnlogged_;
        floodFrom_ = c.from;
        logFloods(false);
      }
      roster_.erase(std::remove_if(roster_.begin(), roster_.end(),
                                   [&](const Player& p) { return p.owner == c.id; }),
                    roster_.end());
      conns_.erase(conns_.begin() + static_cast<long>(i));
      if (!gone.empty()) {
        broadcastRoster();
        for (DPID id : gone) systemMessage(DPSYS_DESTROYPLAYERORGROUP, id);
      }
      continue;
    }
    if ((c.role == Role::CLIENT_MEMBER || c.role == Role::CLIENT_JOINING) &&
        state_ == State::CLIENT) {
      // The host is gone: the star has no path left between the other machines. A host that
      // closes on a machine which sent nothing for most of the keep-alive time has dropped it:
      // this process was stopped or starved, and the host is still there for the others.
      state_ = State::LOST;
      roster_.erase(std::remove_if(roster_.begin(), roster_.end(),
                                   [](const Player& p) { return !p.local; }),
                    roster_.end());
      const uint64_t now = g_clock();
      uint64_t silent = now - c.lastSent;
      if (silent <= kDpKeepAliveTimeoutMs * 3 / 4 && c.silentFor && now - c.silenceEnded < kDpKeepAliveTimeoutMs)
        silent = c.silentFor;
      const bool dropped = c.role == Role::CLIENT_MEMBER && c.endedByPeer && silent > kDpKeepAliveTimeoutMs * 3 / 4;
      if (dropped) {
        std::fprintf(stderr,
                     "dplay: the host dropped this machine, which had sent nothing for %.1f s (stopped, or too "
                     "busy)\n",
                     double(silent) / 1000.0);
        std::fflush(stderr);
      }
      systemMessage(DPSYS_SESSIONLOST, dropped ? DPSESSIONLOST_DROPPED : 0);
    }
    conns_.erase(conns_.begin() + static_cast<long>(i));
  }
}

void TcpPlay::pump() {
  if (listenFd_ >= 0) acceptNew();
  const size_t n = conns_.size();
  pumpTurn_ = n ? (pumpTurn_ + 1) % n : 0;
  for (size_t k = 0; k < n; ++k) {
    Conn& c = *conns_[(pumpTurn_ + k) % n];
    service(c);
    if (c.dead) continue;
    // Read after the service: it stamps lastHeard, and the clock must not run behind it.
    uint64_t now = g_clock();
    if (c.role == Role::HOST_PENDING) {
      if (now - c.opened > (c.heard == 0 ? kDpSilentHandshakeMs : kDpHandshakeMs)) {
        c.dead = true;
        if (!c.closeWhenFlushed) noteDropped(c);
      }
      continue;
    }
    if (c.role != Role::HOST_MEMBER && c.role != Role::CLIENT_MEMBER) continue;
    if ((sessionFlags_ & DPSESSION_KEEPALIVE) && now - c.lastHeard > kDpKeepAliveTimeoutMs) {
      c.dead = true;
      continue;
    }
    if (now - c.lastSent >= kDpKeepAliveMs) {
      c.queue(dpwire::encodePing(dpwire::PING, static_cast<uint32_t>(now)));
      c.sentAt(now);
      flush(c);
    }
  }
  reap();
  logDrops(true);
  logFloods(true);
}

DpTcpCounters TcpPlay::counters() const {
  DpTcpCounters k;
  k.queued = inbox_.count();
  k.queuedBytes = inbox_.bytes();
  k.peakQueued = inbox_.peakCount;
  k.peakQueuedBytes = inbox_.peakBytes;
  k.overflowed = inbox_.overflowed;
  for (const auto& c : conns_) k.pendingOut += c->pending();
  k.peakPendingOut = peakPendingOut_;
  k.relaysDropped = relaysDropped_;
  k.floodDropped = floods_;
  k.peakMemberFrames = peakMemberFrames_;
  k.peakMemberBytes = peakMemberBytes_;
  return k;
}

DpResult TcpPlay::EnumSessions(const DPSESSIONDESC2* filter, uint32_t timeoutMs,
                               DpEnumSessionsCallback callback, void* context, uint32_t flags) {
  if (!filter || !callback) return DPERR_INVALIDPARAMS;
  if (timeoutMs == 0) timeoutMs = kDpEnumTimeoutMs;
  for (;;) {
    found_.clear();
    struct Probe {
      Conn c;
      Address where;
    };
    std::vector<std::unique_ptr<Probe>> probes;
    const std::vector<Address> hosts = hostList();
    for (const Address& a : hosts) {
      int fd = ::socket(a.addr.ss_family, SOCK_STREAM, 0);
      if (fd < 0) continue;
      auto pr = std::make_unique<Probe>();
      pr->c.fd = fd;
      pr->where = a;
      if (!setNonBlocking(fd)) continue;
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) != 0) {
        if (errno != EINPROGRESS) continue;
        pr->c.connecting = true;
      }
      dpwire::EnumRequest rq;
      rq.application = filter->guidApplication;
      pr->c.queue(dpwire::encode(rq));
      probes.push_back(std::move(pr));
    }
    uint64_t deadline = realNowMs() + timeoutMs;
    bool stop = false;
    while (!stop && realNowMs() < deadline) {
      bool any = false;
      for (auto& pr : probes) {
        Conn& c = pr->c;
        if (c.dead) continue;
        any = true;
        if (c.connecting) {
          pollfd p{c.fd, POLLOUT, 0};
          if (::poll(&p, 1, 0) <= 0) continue;
          int err = 0;
          socklen_t len = sizeof err;
          if (getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            c.dead = true;
            continue;
          }
          c.connecting = false;
        }
        flush(c);
        uint8_t buf[1024];
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          c.dead = true;
          continue;
        }
        if (n < 0) continue;
        c.in.insert(c.in.end(), buf, buf + n);
        dpwire::FrameView f;
        dpwire::Split s = dpwire::splitFrame(c.in.data(), c.in.size(), f);
        if (s == dpwire::Split::NEED_MORE) continue;
        c.dead = true;  // one answer per probe
        dpwire::EnumReply r;
        if (s == dpwire::Split::BAD || f.kind != dpwire::ENUM_REPLY ||
            !dpwire::decode(f.payload, f.size, r) || !(r.application == filter->guidApplication))
          continue;
        if ((flags & DPENUMSESSIONS_AVAILABLE) && r.currentPlayers >= r.maxPlayers) continue;
        bool seen = false;
        for (const FoundSession& fs : found_) seen = seen || fs.instance == r.instance;
        if (seen) continue;  // the same host under two names
        found_.push_back(FoundSession{r.instance, pr->where});
        DPSESSIONDESC2 d{};
        d.dwSize = 80;
        d.dwFlags = r.flags;
        d.guidInstance = r.instance;
        d.guidApplication = r.application;
        d.dwMaxPlayers = r.maxPlayers;
        d.dwCurrentPlayers = r.currentPlayers;
        d.lpszSessionName = r.name.c_str();
        uint32_t t = timeoutMs;
        if (!callback(&d, &t, 0, context)) stop = true;
        if (stop) break;
      }
      if (!any) break;
      pump();
      pumpOthers(this);
      ::poll(nullptr, 0, 2);
    }
    if (!found_.empty()) {
      g_saidNotFound.clear();
    } else {
      std::string where;
      for (const Address& a : hosts) where += (where.empty() ? "" : ", ") + addressText(a);
      if (where.empty()) where = "no address (--net-hosts)";
      if (where != g_saidNotFound) {
        std::fprintf(stderr, "dplay: no session found at %s\n", where.c_str());
        std::fflush(stderr);
        g_saidNotFound = where;
      }
    }
    if (stop) return DP_OK;
    uint32_t t = timeoutMs;
    if (!callback(nullptr, &t, DPESC_TIMEDOUT, context)) return DP_OK;
    timeoutMs = t ? t : kDpEnumTimeoutMs;
  }
}

DpResult TcpPlay::Open(const DPSESSIONDESC2* desc, uint32_t flags) {
  if (!desc) return DPERR_INVALIDPARAMS;
  if (state_ != State::IDLE) return DPERR_ALREADYINITIALIZED;
  if (flags & DPOPEN_CREATE) {
    const char* bindTo = optionValue("net-bind");
    std::vector<Address> where;
    resolve((bindTo && *bindTo) ? bindTo : "127.0.0.1", sessionPort(), true, where);
    if (where.empty()) {
      std::fprintf(stderr, "dplay: cannot host a session: '%s' is not an address of this machine\n",
                   bindTo ? bindTo : "");
      return DPERR_INVALIDPARAMS;
    }
    int fd = ::socket(where[0].addr.ss_family, SOCK_STREAM, 0);
    int one = 1;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || !setNonBlocking(fd) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&where[0].addr), where[0].len) != 0 ||
        ::listen(fd, 64) != 0) {
      // "Address already in use": another program (or game) holds the port.
      std::fprintf(stderr, "dplay: cannot host a session on %s: %s\n", addressText(where[0]).c_str(),
                   std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return DPERR_UNAVAILABLE;
    }
    sockaddr_storage got{};
    socklen_t len = sizeof got;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&got), &len) == 0)
      g_lastListenPort = ntohs(got.ss_family == AF_INET6
                                   ? reinterpret_cast<sockaddr_in6*>(&got)->sin6_port
                                   : reinterpret_cast<sockaddr_in*>(&got)->sin_port);
    // Whoever joins must know the port, which --net-port 0 leaves to the system.
    std::printf("dplay: hosting a session on port %u\n", unsigned(g_lastListenPort));
    std::fflush(stdout);
    listenFd_ = fd;
    instance_ = randomGuid();
    application_ = desc->guidApplication;
    sessionFlags_ = desc->dwFlags;
    maxPlayers_ = (desc->dwMaxPlayers == 0 || desc->dwMaxPlayers > kDpMaxPlayers)
                      ? kDpMaxPlayers
                      : desc->dwMaxPlayers;
    sessionName_ = desc->lpszSessionName ? desc->lpszSessionName : "";
    if (sessionName_.size() > kDpMaxSessionName) sessionName_.resize(kDpMaxSessionName);
    nextId_ = 0x100 + (randomGuid().b[0] << 8);
    state_ = State::HOST;
    return DP_OK;
  }
  if (flags & DPOPEN_JOIN) {
    const FoundSession* fs = nullptr;
    for (const FoundSession& f : found_)
      if (f.instance == desc->guidInstance) fs = &f;
    if (!fs) return DPERR_NOSESSIONS;
    int fd = ::socket(fs->where.addr.ss_family, SOCK_STREAM, 0);
    if (fd < 0) return DPERR_NOCONNECTION;
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    c->role = Role::CLIENT_JOINING;
    if (!setNonBlocking(fd)) return DPERR_NOCONNECTION;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&fs->where.addr), fs->where.len) != 0) {
      if (errno != EINPROGRESS) return DPERR_NOCONNECTION;
      c->connecting = true;
    }
    dpwire::JoinRequest rq;
    rq.instance = desc->guidInstance;
    c->queue(dpwire::encode(rq));
    c->opened = c->lastHeard = c->lastSent = g_clock();
    Conn* raw = c.get();
    conns_.push_back(std::move(c));
    instance_ = desc->guidInstance;
    state_ = State::CLIENT;
    joinRefusal_ = DP_OK;
    bool ok = waitUntil(kDpConnectMs, [&] {
      return state_ != State::CLIENT || conns_.empty() || raw->role == Role::CLIENT_MEMBER;
    });
    if (!ok || state_ != State::CLIENT || conns_.empty()) {
      std::fprintf(stderr, "dplay: could not join the session at %s (%s)\n", addressText(fs->where).c_str(),
                   joinRefusal_ == DPERR_CANTCREATEPLAYER ? "it is full"
                   : joinRefusal_ != DP_OK               ? "it has ended"
                                                         : "no answer");
      closeAll(false);
      return DPERR_NOCONNECTION;
    }
    return DP_OK;
  }
  return DPERR_INVALIDPARAMS;
}

void TcpPlay::closeAll(bool tellPeers) {
  if (tellPeers) {
    for (auto& c : conns_)
      if (c->role == Role::HOST_MEMBER || c->role == Role::CLIENT_MEMBER) {
        c->queue(dpwire::encodeLeave());
        c->closeWhenFlushed = true;
      }
    // Short and bounded: the last messages and the farewell get out before the sockets close.
    uint64_t deadline = realNowMs() + 200;
    for (;;) {
      bool left = false;
      for (auto& c : conns_) {
        if (!c->dead && c->closeWhenFlushed) flush(*c);
        left = left || (!c->dead && c->closeWhenFlushed);
      }
      if (!left || realNowMs() >= deadline) break;
      ::poll(nullptr, 0, 2);
    }
  }
  conns_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  roster_.clear();
  inbox_.clear();
  state_ = State::IDLE;
  sessionFlags_ = maxPlayers_ = 0;
  createAnswered_ = false;
  createdId_ = 0;
}

DpResult TcpPlay::Close() {
  closeAll(state_ == State::HOST || state_ == State::CLIENT);
  return DP_OK;
}

DpResult TcpPlay::CreatePlayer(DPID* id, const DPNAME* name, void*, const void*, uint32_t,
                               uint32_t) {
  if (!id) return DPERR_INVALIDPARAMS;
  pump();
  std::string shortName = (name && name->lpszShortName) ? name->lpszShortName : "";
  if (shortName.size() > kDpMaxPlayerName) shortName.resize(kDpMaxPlayerName);
  if (state_ == State::HOST) {
    if (roster_.size() >= maxPlayers_) return DPERR_CANTCREATEPLAYER;
    Player p;
    p.id = nextId_++;
    p.name = shortName;
    p.local = true;
    p.onHost = true;
    roster_.push_back(p);
    broadcastRoster();
    for (auto& c : conns_) flush(*c);
    *id = p.id;
    return DP_OK;
  }
  if (state_ != State::CLIENT || conns_.empty()) return DPERR_NOCONNECTION;
  ++nonce_;
  createAnswered_ = false;
  createdId_ = 0;
  conns_[0]->queue(dpwire::encode(dpwire::PlayerCreate{nonce_, shortName}));
  flush(*conns_[0]);
  waitUntil(kDpConnectMs, [&] { return createAnswered_ || state_ != State::CLIENT; });
  if (!createAnswered_ || createdId_ == 0) return DPERR_CANTCREATEPLAYER;
  Player* p = findPlayer(createdId_);
  if (p) {
    p->local = true;
  } else {
    Player np;
    np.id = createdId_;
    np.name = shortName;
    np.local = true;
    roster_.push_back(np);
  }
  *id = createdId_;
  return DP_OK;
}

DpResult TcpPlay::DestroyPlayer(DPID id) {
  pump();
  Player* p = findPlayer(id);
  if (!p || !p->local) return DPERR_INVALIDPLAYER;
  roster_.erase(roster_.begin() + (p - roster_.data()));
  if (state_ == State::HOST) {
    broadcastRoster();
  } else if (state_ == State::CLIENT && !conns_.empty()) {
    conns_[0]->queue(dpwire::encode(dpwire::PlayerDestroy{id}));
  }
  for (auto& c : conns_) flush(*c);
  return DP_OK;
}

DpResult TcpPlay::EnumPlayers(const DpGuid*, DpEnumPlayersCallback callback, void* context,
                              uint32_t flags) {
  if (!callback) return DPERR_INVALIDPARAMS;
  pump();
  if (state_ == State::IDLE) return DPERR_NOCONNECTION;
  std::vector<Player> copy = roster_;  // the callback may call back into this object
  for (const Player& p : copy) {
    if ((flags & DPENUMPLAYERS_REMOTE) && p.local) continue;
    DPNAME n{};
    n.dwSize = sizeof n;
    n.lpszShortName = p.name.c_str();
    if (!callback(p.id, DPPLAYERTYPE_PLAYER, &n, 0, context)) break;
  }
  return DP_OK;
}

DpResult TcpPlay::GetCaps(DPCAPS* caps, uint32_t) {
  if (!caps) return DPERR_INVALIDPARAMS;
  pump();
  if (state_ == State::IDLE) return DPERR_NOCONNECTION;
  *caps = DPCAPS{};
  caps->dwSize = sizeof *caps;
  caps->dwFlags = state_ == State::HOST ? DPCAPS_ISHOST : 0;
  caps->dwMaxBufferSize = kDpMaxMessage;
  caps->dwMaxPlayers = maxPlayers_;
  caps->dwHundredBaud = 100000;
  caps->dwLatency = (state_ == State::CLIENT && !conns_.empty()) ? conns_[0]->latencyMs : 0;
  caps->dwMaxLocalPlayers = maxPlayers_;
  caps->dwHeaderLength = dpwire::kHeaderSize + 8;
  caps->dwTimeout = kDpKeepAliveTimeoutMs;
  return DP_OK;
}

DpResult TcpPlay::GetPlayerCaps(DPID id, DPCAPS* caps, uint32_t flags) {
  if (!caps) return DPERR_INVALIDPARAMS;
  pump();
  Player* p = findPlayer(id);
  if (!p) return DPERR_INVALIDPLAYER;  // never known, or left
  Player copy = *p;
  DpResult r = GetCaps(caps, flags);
  if (r != DP_OK) return r;
  caps->dwFlags = (copy.onHost ? DPCAPS_ISHOST : 0) | (copy.local ? DPPLAYERCAPS_LOCAL : 0);
  if (copy.local) {
    caps->dwLatency = 0;
  } else if (state_ == State::HOST) {
    Conn* c = ownerConn(copy);
    caps->dwLatency = c ? c->latencyMs : 0;
  }
  return DP_OK;
}

DpResult TcpPlay::Send(DPID from, DPID to, uint32_t, const void* data, uint32_t size) {
  pump();
  if (state_ == State::LOST) return DPERR_CONNECTIONLOST;
  if (state_ == State::IDLE) return DPERR_NOCONNECTION;
  if (!data || size == 0) return DPERR_INVALIDPARAMS;
  if (size > kDpMaxMessage) return DPERR_SENDTOOBIG;
  Player* sender = findPlayer(from);
  if (!sender || !sender->local) return DPERR_INVALIDPLAYER;
  if (to != DPID_ALLPLAYERS && !findPlayer(to)) return DPERR_INVALIDPLAYER;
  // Busy while a machine the message goes to has stopped reading.
  for (auto& c : conns_) {
    if (c->pending() <= kDpMaxPendingOut) continue;
    if (state_ == State::CLIENT || to == DPID_ALLPLAYERS) return DPERR_BUSY;
    Player* target = findPlayer(to);
    if (target && target->owner == c->id) return DPERR_BUSY;
  }
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + size);
  if (state_ == State::HOST) {
    route(from, to, bytes, nullptr);
  } else {
    deliverLocal(from, to, bytes);
    Player* target = to == DPID_ALLPLAYERS ? nullptr : findPlayer(to);
    if (!target || !target->local) conns_[0]->queue(dpwire::encode(dpwire::Data{from, to, bytes}));
  }
  for (auto& c : conns_) flush(*c);
  return DP_OK;
}

DpResult TcpPlay::Receive(DPID* from, DPID* to, uint32_t flags, void* data, uint32_t* size) {
  if (!size || (*size > 0 && !data)) return DPERR_INVALIDPARAMS;
  bool toPlayer = (flags & DPRECEIVE_TOPLAYER) != 0 && !(flags & DPRECEIVE_ALL);
  const DPID want = toPlayer && to ? *to : 0;
  // The sockets are read when nothing waits: a caller that drains the queue takes what had come
  // and is not held by a sender that keeps refilling it.
  Message m;
  bool got = false;
  if (toPlayer) {
    if (!to) return DPERR_INVALIDPARAMS;
    Player* p = findPlayer(want);
    if (p && p->local) got = inbox_.take(true, want, m);
  } else {
    got = inbox_.take(false, 0, m);
  }
  if (!got) {
    pump();
    if (toPlayer) {
      Player* p = findPlayer(want);
      if (!p || !p->local) return DPERR_INVALIDPLAYER;
    }
    if (!inbox_.take(toPlayer, want, m)) return DPERR_NOMESSAGES;
  }
  uint32_t n = static_cast<uint32_t>(m.bytes.size());
  if (from) *from = m.from;
  if (to) *to = m.to;
  if (n > *size) {
    *size = n;
    return DPERR_BUFFERTOOSMALL;
  }
  if (n) std::memcpy(data, m.bytes.data(), n);
  *size = n;
  return DP_OK;
}

}  // namespace

DirectPlay* dpTcpCreate() { return new TcpPlay(); }

DpTcpCounters dpTcpCounters(const DirectPlay* session) {
  const auto* t = dynamic_cast<const TcpPlay*>(session);
  return t ? t->counters() : DpTcpCounters{};
}

OptionList dpTcpOptions() {
  return {
      {"net-hosts", "A,B[:PORT]", "hosts searched for network sessions (default 127.0.0.1)"},
      {"net-port", "N", "the network port (default 31637)", true, 0, 65535},
      {"net-bind", "ADDR", "the address a hosted session listens on (default 127.0.0.1; 0.0.0.0 or a\nLAN address to play across machines)"},
  };
}
uint16_t dpTcpLastListenPort() { return g_lastListenPort; }
void dpTcpSetClock(uint64_t (*nowMs)()) { g_clock = nowMs ? nowMs : realNowMs; }
