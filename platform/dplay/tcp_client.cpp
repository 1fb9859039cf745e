// A member machine's side: the host's frames, and the end of the session.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/dplay/tcp_internal.h"

namespace dptcp {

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
    if (f.kind == JOIN_REFUSE && decode(f.payload, f.size, no))
      client_.refusal = no.reason ? DpResult(no.reason) : DPERR_GENERIC;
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
      if (m.nonce == client_.nonce && !client_.createAnswered) {
        client_.createAnswered = true;
        client_.createdId = m.id;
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

void TcpPlay::applyRoster(const dpwire::Roster& r) {
  std::vector<Player> next;
  for (const dpwire::RosterEntry& e : r.players) {
    Player p;
    p.id = e.id;
    p.name = e.name;
    p.onHost = (e.flags & dpwire::kOnHost) != 0;
    Player* old = findPlayer(e.id);
    // The create reply comes before the roster that holds the new local player.
    bool mine = client_.createAnswered && client_.createdId == e.id;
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

// A send that met the host's close ends the connection before its last bytes are read: the
// host's farewell may wait among them.
void TcpPlay::lastWords(Conn& c) {
  if (c.dropReason != 0 || c.fd < 0 || c.role != Role::CLIENT_MEMBER) return;
  constexpr size_t kMostRead = 8u << 20;  // what a host's queue and the kernels' can hold
  uint8_t buf[16384];
  for (size_t taken = 0; taken < kMostRead;) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    taken += size_t(n);
    c.in.insert(c.in.end(), buf, buf + n);
    size_t at = 0;
    dpwire::FrameView f;
    for (dpwire::Split s; (s = dpwire::splitFrame(c.in.data() + at, c.in.size() - at, f)) != dpwire::Split::NEED_MORE;
         at += f.total) {
      if (s == dpwire::Split::BAD) return;
      dpwire::Leave m;
      if (f.kind == dpwire::LEAVE) {
        if (dpwire::decode(f.payload, f.size, m)) c.dropReason = m.reason;
        return;
      }
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(at));
  }
}

// The host is gone: the star has no path left between the other machines. The session-lost
// message says why: the host dropped this machine (it said so, or it closed on a machine which
// had sent nothing for most of the keep-alive time: this process was stopped or starved, and the
// host is still there for the others), or the host left.
void TcpPlay::sessionLost(Conn& c) {
  state_ = State::LOST;
  roster_.erase(std::remove_if(roster_.begin(), roster_.end(), [](const Player& p) { return !p.local; }),
                roster_.end());
  lastWords(c);
  const uint64_t now = nowMs();
  uint64_t silent = now - c.lastSent;
  if (silent <= kDpKeepAliveTimeoutMs * 3 / 4 && c.silentFor && now - c.silenceEnded < kDpKeepAliveTimeoutMs)
    silent = c.silentFor;
  const bool wasSilent = silent > kDpKeepAliveTimeoutMs * 3 / 4;
  uint32_t reason = c.dropReason;
  if (reason == 0 && c.role == Role::CLIENT_MEMBER && c.endedByPeer && wasSilent) reason = dpwire::kLeaveSilent;
  uint32_t lost = 0;
  switch (reason) {
    case 0:
      if (c.stalledPeer)
        std::fprintf(stderr, "dplay: the host read nothing of what this machine sent for too long; the session is "
                             "left\n");
      break;
    case dpwire::kLeaveSilent:
      if (wasSilent)
        std::fprintf(stderr,
                     "dplay: the host dropped this machine, which had sent nothing for %.1f s (stopped, or too "
                     "busy)\n",
                     double(silent) / 1000.0);
      else
        std::fprintf(stderr, "dplay: the host dropped this machine, from which it had heard nothing for %.0f s\n",
                     double(kDpKeepAliveTimeoutMs) / 1000.0);
      lost = DPSESSIONLOST_DROPPED;
      break;
    case dpwire::kLeaveFlooded:
      std::fprintf(stderr,
                   "dplay: the host dropped this machine, which sent far more than a game does (over %u messages or "
                   "%u KB a second)\n",
                   unsigned(kDpMemberFramesPerSecond), unsigned(kDpMemberBytesPerSecond >> 10));
      lost = DPSESSIONLOST_FLOODED;
      break;
    case dpwire::kLeaveSlowReader:
      std::fprintf(stderr,
                   "dplay: the host dropped this machine, which did not read what the host sent (stopped, or too "
                   "busy)\n");
      lost = DPSESSIONLOST_SLOWREADER;
      break;
    default:
      // A reason of a later version.
      std::fprintf(stderr, "dplay: the host dropped this machine (reason %u)\n", unsigned(reason));
      lost = reason;
      break;
  }
  std::fflush(stderr);
  systemMessage(DPSYS_SESSIONLOST, lost);
}

}  // namespace dptcp
