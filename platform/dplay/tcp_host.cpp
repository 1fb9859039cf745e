// The host's side: new connections, members' frames, routing, the roster, and the members it
// drops.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/dplay/tcp_internal.h"

namespace dptcp {

namespace {

void sayLine(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace

TcpPlay::Hosting::Hosting()
    : waitingDropped([](uint32_t n, const std::string& from) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "dplay: dropped %u connection%s that sent nothing in time or came too many at once (the "
                      "last from %s)\n",
                      n, n == 1 ? "" : "s", from.c_str());
        sayLine(line);
      }),
      flooded([](uint32_t n, const std::string& from) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "dplay: dropped %u member%s that sent far more than a game does (over %u messages or %u KB a "
                      "second; the last from %s)\n",
                      n, n == 1 ? "" : "s", unsigned(kDpMemberFramesPerSecond), unsigned(kDpMemberBytesPerSecond >> 10),
                      from.c_str());
        sayLine(line);
      }),
      slowReaders([](uint32_t n, const std::string& from) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "dplay: dropped %u member%s that did not read what the host sent (over %u KB waited; the last "
                      "from %s)\n",
                      n, n == 1 ? "" : "s", unsigned(kDpMaxQueuedOut >> 10), from.c_str());
        sayLine(line);
      }) {}

void TcpPlay::acceptNew() {
  for (int n = 0; n < 64; ++n) {
    sockaddr_storage peer{};
    socklen_t peerLen = sizeof peer;
    int fd = ::accept(host_.listenFd, reinterpret_cast<sockaddr*>(&peer), &peerLen);
    if (fd < 0) return;
    size_t members = 0;
    for (auto& c : conns_) members += c->role == Role::HOST_MEMBER ? 1 : 0;
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    c->from = numericAddress(peer);
    // Bounded: a flood of connections cannot grow the host's tables.
    if (members >= kDpMaxPlayers || !setNonBlocking(fd)) {
      host_.waitingDropped.note(c->from, nowMs());
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    c->role = Role::HOST_PENDING;
    c->opened = c->lastHeard = c->lastSent = nowMs();
    c->id = host_.nextConnId++;
    Conn* raw = c.get();
    conns_.push_back(std::move(c));
    // Honest machines say what they want in their first bytes: a search or a join is served at once.
    service(*raw);
    if (raw->dead || raw->role != Role::HOST_PENDING || raw->closeWhenFlushed) continue;
    const Admission a = admitWaiting(*raw, conns_, nowMs());
    if (a.victim) {
      a.victim->dead = true;
      host_.waitingDropped.note(a.victim->from, nowMs());
    }
    if (!a.admit) {
      raw->dead = true;
      host_.waitingDropped.note(raw->from, nowMs());
    }
  }
}

// A connection that has not joined: a search, a join, or nothing allowed.
void TcpPlay::pendingFrame(Conn& c, const dpwire::FrameView& f) {
  using namespace dpwire;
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
      r.name = host_.sessionName;
      queue(c, encode(r));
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
      queue(c, encode(JoinRefuse{DPERR_NOSESSIONS}));
      c.closeWhenFlushed = true;
    } else if (members + 1 >= maxPlayers_ || roster_.size() >= maxPlayers_) {
      queue(c, encode(JoinRefuse{DPERR_CANTCREATEPLAYER}));
      c.closeWhenFlushed = true;
    } else {
      c.role = Role::HOST_MEMBER;
      queue(c, encode(JoinAccept{sessionFlags_, maxPlayers_}));
      Roster r;
      for (const Player& p : roster_) r.players.push_back({p.id, p.onHost ? kOnHost : 0, p.name});
      queue(c, encode(r));
    }
    return;
  }
  c.dead = true;  // nothing else is allowed before a hand-shake
}

void TcpPlay::hostFrame(Conn& c, const dpwire::FrameView& f) {
  using namespace dpwire;
  const bool within = c.credit.charge(nowMs(), f.total);
  host_.peakMemberFrames = std::max(host_.peakMemberFrames, c.credit.framesThisSecond());
  host_.peakMemberBytes = std::max(host_.peakMemberBytes, c.credit.bytesThisSecond());
  if (!within) {
    dropMember(c, kLeaveFlooded);
    return;
  }
  if (keepAliveFrame(c, f)) return;
  switch (f.kind) {
    case LEAVE:
      c.dead = true;  // malformed or not, the member goes
      return;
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
        queue(c, encode(PlayerCreated{m.nonce, 0}));
        return;
      }
      Player p;
      p.id = host_.nextId++;
      p.name = m.name;
      p.owner = c.id;
      roster_.push_back(p);
      queue(c, encode(PlayerCreated{m.nonce, p.id}));
      broadcastRoster();
      systemMessage(DPSYS_CREATEPLAYERORGROUP, p.id);
      return;
    }
    case PLAYER_DESTROY: {
      PlayerDestroy m;
      if (!decode(f.payload, f.size, m)) break;
      Player* p = findPlayer(m.id);
      if (p && p->owner == c.id) {
        const Player gone = *p;
        roster_.erase(roster_.begin() + (p - roster_.data()));
        broadcastRoster();
        depart(gone);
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

// A message from a local player (source null) or from a member machine.
void TcpPlay::route(DPID from, DPID to, const std::vector<uint8_t>& bytes, const Conn* source) {
  deliverLocal(from, to, bytes);
  std::vector<uint8_t> frame = dpwire::encode(dpwire::Data{from, to, bytes});
  for (auto& c : conns_) {
    if (c->dead || c->role != Role::HOST_MEMBER || c.get() == source) continue;
    bool wanted = false;
    for (const Player& p : roster_)
      if (p.owner == c->id && (to == DPID_ALLPLAYERS || to == p.id)) wanted = true;
    if (!wanted) continue;
    // Another member's message waits only while little does: a flood is not multiplied into
    // every machine's queue, and a slow reader is not dropped for someone else's sending.
    if (source && c->pending() > kDpMaxRelayOut) {
      ++host_.relaysDropped;
      continue;
    }
    queue(*c, frame);
  }
}

void TcpPlay::broadcastRoster() {
  dpwire::Roster r;
  for (const Player& p : roster_) r.players.push_back({p.id, p.onHost ? dpwire::kOnHost : 0, p.name});
  std::vector<uint8_t> frame = dpwire::encode(r);
  for (auto& c : conns_)
    if (!c->dead && c->role == Role::HOST_MEMBER) queue(*c, frame);
}

Conn* TcpPlay::ownerConn(const Player& p) {
  if (p.owner == 0) return nullptr;
  for (auto& c : conns_)
    if (c->id == p.owner && !c->dead && c->role == Role::HOST_MEMBER) return c.get();
  return nullptr;
}

void TcpPlay::dropMember(Conn& c, uint32_t reason) {
  if (c.dead) return;
  c.dead = true;
  c.dropReason = reason;
}

// A member that is gone leaves as any departure does; one the host dropped is told why first.
// False when conns_[i] was erased.
bool TcpPlay::reapMember(size_t i) {
  Conn& c = *conns_[i];
  const uint64_t now = nowMs();
  std::vector<Player> gone;
  for (const Player& p : roster_)
    if (p.owner == c.id) gone.push_back(p);
  if (c.dropReason == dpwire::kLeaveFlooded) {
    // What it sent is nobody's to read.
    for (const Player& p : gone) inbox_.purge(p.id);
    host_.flooded.note(c.from, now);
  } else if (c.dropReason == dpwire::kLeaveSlowReader) {
    host_.slowReaders.note(c.from, now);
  }
  roster_.erase(std::remove_if(roster_.begin(), roster_.end(), [&](const Player& p) { return p.owner == c.id; }),
                roster_.end());
  size_t farewells = 0;
  for (auto& o : conns_) farewells += o->role == Role::HOST_FAREWELL ? 1 : 0;
  const bool kept = c.dropReason != 0 && c.fd >= 0 && !c.endedByPeer && farewells < kDpMaxFarewells;
  if (kept) {
    // Only the frame begun stays before the farewell: the rest was for a member that is gone.
    c.role = Role::HOST_FAREWELL;
    c.dead = false;
    c.in.clear();
    c.out.dropUnbegun();
    c.out.push(dpwire::encode(dpwire::Leave{c.dropReason}));
    c.farewellUntil = now + kDpFarewellMs;
    farewell(c);
  } else {
    conns_.erase(conns_.begin() + static_cast<long>(i));
  }
  if (!gone.empty()) {
    broadcastRoster();
    for (const Player& p : gone) depart(p);
  }
  return kept;
}

// A dropped member's connection: the farewell goes out, then the sending side is shut, and what
// the member still sends is read and thrown away (unread bytes would make the close a reset,
// which may overtake the farewell) until it closes its end or the time is up.
void TcpPlay::farewell(Conn& c) {
  flush(c);
  if (c.dead) return;
  if (c.out.empty() && !c.farewellShut) {
    ::shutdown(c.fd, SHUT_WR);
    c.farewellShut = true;
  }
  uint8_t buf[16384];
  size_t taken = 0;
  while (taken < kDpReadPerPass) {
    const ssize_t n = ::recv(c.fd, buf, std::min(sizeof buf, kDpReadPerPass - taken), 0);
    if (n == 0) {
      c.dead = true;
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) c.dead = true;
      break;
    }
    taken += size_t(n);
  }
  if (nowMs() >= c.farewellUntil) c.dead = true;
}

}  // namespace dptcp
