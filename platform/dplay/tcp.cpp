// The session object's calls, its pump and keep-alives, and players' departures; the parts are in
// tcp_internal.h.
#include "platform/dplay/tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dplay/tcp_internal.h"
#include "platform/dplay/wire.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"

namespace dptcp {

namespace {

// Shared by the whole process. It keeps the last host's port after that session closes, and is 0
// before the first one.
uint16_t g_lastListenPort = 0;

std::vector<TcpPlay*> g_live;  // pumped while one of them waits, so one process can hold both ends

}  // namespace

void pumpOthers(TcpPlay* self) {
  // Copy: a pumped object never creates or releases objects, but stay safe if one does.
  std::vector<TcpPlay*> live = g_live;
  // Membership is tested again before each pointer is used, so an object that left g_live during
  // an earlier pump is only compared, not dereferenced. A null self pumps them all.
  for (TcpPlay* o : live)
    if (o != self && std::find(g_live.begin(), g_live.end(), o) != g_live.end()) o->pump();
}

TcpPlay::TcpPlay() {
  g_live.push_back(this);
  // A session lives on while the program is busy elsewhere (a host on its menu pages still
  // answers searches, joins and keep-alives): every pass of the message queue pumps it.
  static const int hook = win32AddPumpHook([] { pumpOthers(nullptr); });
  (void)hook;
}

TcpPlay::~TcpPlay() {
  // Close still needs the whole object, to tell the peers and free the sockets. The entry in
  // g_live has to go as well, or pumpOthers would call into a destroyed object.
  Close();
  g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end());
}

// Pumps this object and the others until done() holds or ms has passed. done() is tested after the
// pump and before the deadline, so even ms = 0 gets one full try, and an answer that arrives in
// the last pass counts. The deadline runs on realNowMs, not on the nowMs that pump's time-outs
// use, so a test that holds its clock still does not wait here for ever.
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

// The pointer goes into roster_, so a pump, an added player or an erase may leave it dangling;
// look the player up again after any of them. Departed players are not found here.
Player* TcpPlay::findPlayer(DPID id) {
  for (Player& p : roster_)
    if (p.id == id) return &p;
  return nullptr;
}

// Builds a notice that the program picks up through Receive like any other message. Fields are
// 32-bit little-endian: 0x0105 goes in as 05 01 00 00. A player's creation or destruction takes 12
// bytes (type, player type, id), a lost session 8 (type, reason), and other types just their 4.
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

// Each local receiver gets its own copy, addressed to its own id even when the message went to all
// players, so a read for one player does not use up another's. The sender is skipped, so a
// broadcast does not come back to it.
void TcpPlay::deliverLocal(DPID from, DPID to, const std::vector<uint8_t>& bytes) {
  for (const Player& p : roster_) {
    if (!p.local || p.id == from) continue;
    if (to != DPID_ALLPLAYERS && to != p.id) continue;
    inbox_.push(Message{from, p.id, bytes});
  }
}

void TcpPlay::handleFrame(Conn& c, const dpwire::FrameView& f) {
  if (c.closeWhenFlushed) return;  // answered already; the rest is ignored
  switch (c.role) {
    case Role::SEARCHING: searchFrame(c, f); break;
    case Role::HOST_PENDING: pendingFrame(c, f); break;
    case Role::HOST_MEMBER: hostFrame(c, f); break;
    case Role::HOST_FAREWELL: break;  // what a dropped member still sends is nobody's
    case Role::CLIENT_JOINING:
    case Role::CLIENT_MEMBER: clientFrame(c, f); break;
  }
}

// Returns true when the frame was a keep-alive and is used up, valid or not; false leaves it to
// the caller. A malformed one marks the connection dead, and reap removes it later.
bool TcpPlay::keepAliveFrame(Conn& c, const dpwire::FrameView& f) {
  using namespace dpwire;
  if (f.kind != PING && f.kind != PONG) return false;
  Ping m;
  if (!decode(f.payload, f.size, m)) {
    c.dead = true;
  } else if (f.kind == PING) {
    queue(c, encodePing(PONG, m.stamp));
  } else if (!c.pingAnswered && m.stamp == c.pingStamp) {
    // The time is this end's own: the stamp only says which keep-alive is answered.
    const uint64_t now = nowMs();
    // Half the round trip stands for one way: an answer after 84 ms gives 42. The cap of 10000 ms
    // keeps the result at 5000 or less. Setting pingAnswered next means a repeated PONG does not
    // change the figure.
    c.latencyMs = uint32_t(std::min<uint64_t>(now - c.pingAt, kDpKeepAliveTimeoutMs) / 2);
    c.pingAnswered = true;
  }
  return true;
}

// Reports that a remote player has gone, but not ahead of its own messages: while any still wait
// in the inbox the player is parked in departed_, and settleDepartures reports it later. It is
// parked even without a notice, so that EnumPlayers and GetPlayerCaps still know it.
void TcpPlay::depart(const Player& p, bool notice) {
  if (p.local) return;
  if (inbox_.holds(p.id))
    departed_.push_back(Departure{p, notice});
  else if (notice)
    systemMessage(DPSYS_DESTROYPLAYERORGROUP, p.id);
}

void TcpPlay::settleDepartures() {
  for (size_t i = 0; i < departed_.size();) {
    const Departure& d = departed_[i];
    if (inbox_.holds(d.player.id)) {
      ++i;
      continue;
    }
    if (d.notice) systemMessage(DPSYS_DESTROYPLAYERORGROUP, d.player.id);
    departed_.erase(departed_.begin() + long(i));
  }
  // The loss of the session is told last, once the departed players' messages have been taken and
  // their departures reported. Clearing the flag makes sure it is told once.
  if (lostNoticeDue_ && departed_.empty()) {
    lostNoticeDue_ = false;
    systemMessage(DPSYS_SESSIONLOST, lostReason_);
  }
}

void TcpPlay::reap() {
  for (size_t i = 0; i < conns_.size();) {
    Conn& c = *conns_[i];
    if (!c.dead) {
      ++i;
      continue;
    }
    if (c.role == Role::HOST_MEMBER) {
      if (reapMember(i)) ++i;
      continue;
    }
    // sessionLost still needs the connection, so it comes before the erase. The state test keeps a
    // session that has already ended from being reported again.
    if ((c.role == Role::CLIENT_MEMBER || c.role == Role::CLIENT_JOINING) && state_ == State::CLIENT) sessionLost(c);
    conns_.erase(conns_.begin() + static_cast<long>(i));
  }
}

// One pass over the session: take new connections, serve the existing ones and judge their
// time-outs, then reap and settle departures. The loop marks connections dead and leaves the
// erasing to reap, because it walks conns_ by index with a count taken at the start.
void TcpPlay::pump() {
  if (host_.listenFd >= 0) acceptNew();
  const size_t n = conns_.size();
  // The starting place moves on by one each pass, so that several connections take turns at being
  // served first. With three the orders run 1 2 0, then 2 0 1, then 0 1 2.
  pumpTurn_ = n ? (pumpTurn_ + 1) % n : 0;
  for (size_t k = 0; k < n; ++k) {
    Conn& c = *conns_[(pumpTurn_ + k) % n];
    if (c.role == Role::HOST_FAREWELL) {
      if (!c.dead) farewell(c);
      continue;
    }
    service(c);
    if (c.dead) continue;
    // Read after the service: it stamps lastHeard, and the clock must not run behind it.
    uint64_t now = nowMs();
    if (c.role == Role::HOST_PENDING) {
      // A connection that has sent nothing gets 1000 ms, one that has sent something 5000. One
      // that was already answered and only waits to flush is dropped too, but not noted as a
      // dropped waiter.
      if (now - c.opened > (c.heard == 0 ? kDpSilentHandshakeMs : kDpHandshakeMs)) {
        c.dead = true;
        if (!c.closeWhenFlushed) host_.waitingDropped.note(c.from, now);
      }
      continue;
    }
    if (c.role != Role::HOST_MEMBER && c.role != Role::CLIENT_MEMBER) continue;
    if (c.sendBroken) {
      // Only its last words are still to come, if the peer said any.
      if (now - c.sendBrokenAt > kDpKeepAliveTimeoutMs) c.dead = true;
      continue;
    }
    // Silent peers are dropped only if the session's flags include keep-alive; the pings below go
    // out regardless. Exactly 10000 ms of silence is still allowed, 10001 is not. The difference
    // is unsigned: a now behind lastHeard would wrap to a huge value and drop a live peer.
    if ((sessionFlags_ & DPSESSION_KEEPALIVE) && now - c.lastHeard > kDpKeepAliveTimeoutMs) {
      if (c.role == Role::HOST_MEMBER)
        dropMember(c, dpwire::kLeaveSilent);
      else
        c.dead = true;
      continue;
    }
    if (now - c.lastSent >= kDpKeepAliveMs) {
      c.pingStamp = static_cast<uint32_t>(now);
      c.pingAt = now;
      c.pingAnswered = false;
      queue(c, dpwire::encodePing(dpwire::PING, c.pingStamp));
      c.sentAt(now);
      flush(c);
    }
  }
  reap();
  settleDepartures();
  const uint64_t now = nowMs();
  host_.waitingDropped.tick(now);
  host_.flooded.tick(now);
  host_.slowReaders.tick(now);
}

DpTcpCounters TcpPlay::counters() const {
  DpTcpCounters k;
  k.queued = inbox_.count();
  k.queuedBytes = inbox_.bytes();
  k.peakQueued = inbox_.peakCount;
  k.peakQueuedBytes = inbox_.peakBytes;
  k.overflowed = inbox_.overflowed;
  // Summed afresh over all connections, while peakPendingOut is the most for a single one, so this
  // sum may exceed that peak.
  for (const auto& c : conns_) k.pendingOut += c->pending();
  k.peakPendingOut = peakPendingOut_;
  k.relaysDropped = host_.relaysDropped;
  k.floodDropped = host_.flooded.total();
  k.slowReadersDropped = host_.slowReaders.total();
  k.peakMemberFrames = host_.peakMemberFrames;
  k.peakMemberBytes = host_.peakMemberBytes;
  return k;
}

// The object holds one session at a time: even after a lost one, Close has to bring it back to
// IDLE first. With both flags set, creating wins over joining.
DpResult TcpPlay::Open(const DPSESSIONDESC2* desc, uint32_t flags) {
  if (!desc) return DPERR_INVALIDPARAMS;
  if (state_ != State::IDLE) return DPERR_ALREADYINITIALIZED;
  if (flags & DPOPEN_CREATE) return openHost(desc);
  if (flags & DPOPEN_JOIN) return openJoin(desc);
  return DPERR_INVALIDPARAMS;
}

// Gets a listening socket first and fills in the session afterwards. state_ turns to HOST last, so
// a failed bind leaves the object IDLE and ready for another try.
DpResult TcpPlay::openHost(const DPSESSIONDESC2* desc) {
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
  host_.listenFd = fd;
  instance_ = randomGuid();
  application_ = desc->guidApplication;
  sessionFlags_ = desc->dwFlags;
  maxPlayers_ = (desc->dwMaxPlayers == 0 || desc->dwMaxPlayers > kDpMaxPlayers)
                    ? kDpMaxPlayers
                    : desc->dwMaxPlayers;
  host_.sessionName = desc->lpszSessionName ? desc->lpszSessionName : "";
  if (host_.sessionName.size() > kDpMaxSessionName) host_.sessionName.resize(kDpMaxSessionName);
  // One random byte sets where ids start, in steps of 256 from 0x100 to 0x10000: a byte of 0x12
  // gives 0x1300. Ids stay clear of 0, which CreatePlayer takes as a refusal.
  host_.nextId = 0x100 + (randomGuid().b[0] << 8);
  state_ = State::HOST;
  return DP_OK;
}

DpResult TcpPlay::openJoin(const DPSESSIONDESC2* desc) {
  const FoundSession* fs = nullptr;
  for (const FoundSession& f : found_)
    if (f.instance == desc->guidInstance) fs = &f;
  if (!fs) return DPERR_NOSESSIONS;
  std::unique_ptr<Conn> c = dial(fs->where);
  if (!c) return DPERR_NOCONNECTION;
  c->role = Role::CLIENT_JOINING;
  dpwire::JoinRequest rq;
  rq.instance = desc->guidInstance;
  c->out.push(dpwire::encode(rq));
  Conn* raw = c.get();
  conns_.push_back(std::move(c));
  instance_ = desc->guidInstance;
  application_ = fs->application;
  state_ = State::CLIENT;
  client_.refusal = DP_OK;
  // The lambda reads raw only while the state is still CLIENT and a connection is there. reap
  // frees a dead connection, after which raw must not be touched, so the order of the tests
  // matters.
  bool ok = waitUntil(kDpConnectMs, [&] {
    return state_ != State::CLIENT || conns_.empty() || raw->role == Role::CLIENT_MEMBER;
  });
  // The wait also ends as done when the join has failed, so ok alone does not mean success.
  if (!ok || state_ != State::CLIENT || conns_.empty()) {
    std::fprintf(stderr, "dplay: could not join the session at %s (%s)\n", addressText(fs->where).c_str(),
                 client_.refusal == DPERR_CANTCREATEPLAYER ? "it is full"
                 : client_.refusal != DP_OK               ? "it has ended"
                                                          : "no answer");
    closeAll(false);
    return DPERR_NOCONNECTION;
  }
  return DP_OK;
}

void TcpPlay::closeAll(bool tellPeers) {
  if (tellPeers) {
    for (auto& c : conns_)
      if (c->role == Role::HOST_MEMBER || c->role == Role::CLIENT_MEMBER) {
        c->out.push(dpwire::encodeLeave());
        c->closeWhenFlushed = true;
      }
    // Short and bounded: the last messages and the farewell get out before the sockets close.
    uint64_t deadline = realNowMs() + 200;
    for (;;) {
      bool left = false;
      for (auto& c : conns_) {
        if (!c->dead && c->closeWhenFlushed) flush(*c);
        // A connection counts as unfinished until it is dead, so a peer that does not read can
        // hold this up for about 200 ms, but no longer.
        left = left || (!c->dead && c->closeWhenFlushed);
      }
      if (!left || realNowMs() >= deadline) break;
      ::poll(nullptr, 0, 2);
    }
  }
  conns_.clear();
  if (host_.listenFd >= 0) ::close(host_.listenFd);
  // -1 marks no listener: a second close must not hit a descriptor number that something else has
  // been given since.
  host_.listenFd = -1;
  roster_.clear();
  departed_.clear();
  lostNoticeDue_ = false;
  inbox_.clear();
  state_ = State::IDLE;
  sessionFlags_ = maxPlayers_ = 0;
  client_.createAnswered = false;
  client_.createdId = 0;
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
    p.id = host_.nextId++;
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
  ++client_.nonce;
  // Cleared before the request goes out, or the result of the previous creation would end the wait
  // at once.
  client_.createAnswered = false;
  client_.createdId = 0;
  queue(*conns_[0], dpwire::encode(dpwire::PlayerCreate{client_.nonce, shortName}));
  flush(*conns_[0]);
  waitUntil(kDpConnectMs, [&] { return client_.createAnswered || state_ != State::CLIENT; });
  if (!client_.createAnswered || client_.createdId == 0) return DPERR_CANTCREATEPLAYER;
  const DPID created = client_.createdId;
  // The host's roster may have arrived by now and list the player already. Then it is only marked
  // local, since a second entry would make deliverLocal hand it each message twice.
  Player* p = findPlayer(created);
  if (p) {
    p->local = true;
  } else {
    Player np;
    np.id = created;
    np.name = shortName;
    np.local = true;
    roster_.push_back(np);
  }
  *id = created;
  return DP_OK;
}

DpResult TcpPlay::DestroyPlayer(DPID id) {
  pump();
  Player* p = findPlayer(id);
  if (!p || !p->local) return DPERR_INVALIDPLAYER;
  roster_.erase(roster_.begin() + (p - roster_.data()));
  inbox_.purgeTo(id);  // nobody can take it now, and it would hold its senders' departures
  if (state_ == State::HOST) {
    broadcastRoster();
  } else if (state_ == State::CLIENT && !conns_.empty()) {
    queue(*conns_[0], dpwire::encode(dpwire::PlayerDestroy{id}));
  }
  for (auto& c : conns_) flush(*c);
  return DP_OK;
}

DpResult TcpPlay::EnumPlayers(const DpGuid*, DpEnumPlayersCallback callback, void* context,
                              uint32_t flags) {
  if (!callback) return DPERR_INVALIDPARAMS;
  pump();
  if (state_ == State::IDLE) return DPERR_NOCONNECTION;
  // Who left is listed until its last messages are taken. A copy: the callback may call back into
  // this object.
  std::vector<Player> copy = roster_;
  for (const Departure& d : departed_) copy.push_back(d.player);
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
  for (Departure& d : departed_)
    if (!p && d.player.id == id) p = &d.player;
  if (!p) return DPERR_INVALIDPLAYER;  // never known, or left and all its messages taken
  // Copied because GetCaps pumps, which can change roster_ and departed_ and leave p dangling.
  Player copy = *p;
  DpResult r = GetCaps(caps, flags);
  if (r != DP_OK) return r;
  caps->dwFlags = (copy.onHost ? DPCAPS_ISHOST : 0) | (copy.local ? DPPLAYERCAPS_LOCAL : 0);
  if (copy.local) {
    caps->dwLatency = 0;
  } else if (state_ == State::HOST) {
    // The host takes the latency of the connection that owns the player. A client keeps the figure
    // from GetCaps, its own link to the host, for every remote player.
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
    // More than 512 KiB (524288 bytes) waiting means busy. A client has one way out, so any send
    // is refused; a host refuses only a broadcast or a message to a player on the clogged
    // connection.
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
    // deliverLocal has served the players on this machine; the host gets the message too unless it
    // was meant for a local player alone. A broadcast has a null target, so it goes both ways.
    Player* target = to == DPID_ALLPLAYERS ? nullptr : findPlayer(to);
    if (!target || !target->local) queue(*conns_[0], dpwire::encode(dpwire::Data{from, to, bytes}));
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
  settleDepartures();  // its sender's last message may have gone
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

uint16_t lastListenPort() { return g_lastListenPort; }

}  // namespace dptcp

DirectPlay* dpTcpCreate() { return new dptcp::TcpPlay(); }

// dynamic_cast gives null for another provider's object and for a null session, and both get
// zeros.
DpTcpCounters dpTcpCounters(const DirectPlay* session) {
  const auto* t = dynamic_cast<const dptcp::TcpPlay*>(session);
  return t ? t->counters() : DpTcpCounters{};
}

OptionList dpTcpOptions() {
  return {
      {"net-hosts", "A,B[:PORT]", "hosts searched for network sessions (default 127.0.0.1)"},
      {"net-port", "N", "the network port (default 31637)", true, 0, 65535},
      {"net-bind", "ADDR", "the address a hosted session listens on (default 127.0.0.1; 0.0.0.0 or a\nLAN address to play across machines)"},
  };
}
uint16_t dpTcpLastListenPort() { return dptcp::lastListenPort(); }
void dpTcpSetClock(uint64_t (*nowMs)()) { dptcp::setClock(nowMs); }
