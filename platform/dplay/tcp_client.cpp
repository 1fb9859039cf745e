// A member machine's side: the host's frames, and the end of the session.
#include <algorithm>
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
  if (keepAliveFrame(c, f)) return;
  switch (f.kind) {
    case LEAVE: {
      // The host's last word, malformed or not: nothing after it is read, so nothing can change
      // what it said (an empty one: the host left).
      Leave m;
      if (decode(f.payload, f.size, m)) c.dropReason = m.reason;
      c.farewellRead = true;
      c.dead = true;
      return;
    }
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
    depart(p);
  }
  roster_ = std::move(next);
}

// The host is gone: the star has no path left between the other machines. The session-lost
// message says why: the host dropped this machine (it said so; or it closed on a machine which had
// sent nothing for most of the keep-alive time: this process was stopped or starved, and the host
// is still there for the others; or it closed without a word and still holds the session), or the
// host left. It comes after the messages the others sent before.
void TcpPlay::sessionLost(Conn& c) {
  state_ = State::LOST;
  std::vector<Player> remote;
  for (const Player& p : roster_)
    if (!p.local) remote.push_back(p);
  roster_.erase(std::remove_if(roster_.begin(), roster_.end(), [](const Player& p) { return !p.local; }),
                roster_.end());
  const uint64_t now = nowMs();
  uint64_t silent = now - c.lastSent;
  if (silent <= kDpKeepAliveTimeoutMs * 3 / 4 && c.silentFor && now - c.silenceEnded < kDpKeepAliveTimeoutMs)
    silent = c.silentFor;
  const bool wasSilent = silent > kDpKeepAliveTimeoutMs * 3 / 4;
  uint32_t reason = c.dropReason;
  bool closedOnThis = false;
  if (reason == 0 && !c.farewellRead && c.role == Role::CLIENT_MEMBER && c.endedByPeer) {
    if (wasSilent)
      reason = dpwire::kLeaveSilent;
    else
      closedOnThis = stillHosting(c.where);
  }
  uint32_t lost = 0;
  switch (reason) {
    case 0:
      if (closedOnThis) {
        std::fprintf(stderr,
                     "dplay: the host closed this machine's connection without a farewell, and still holds the "
                     "session (a machine that reads too slowly is dropped so: the farewell waits behind what it "
                     "has not read)\n");
        lost = DPSESSIONLOST_CLOSED;
      } else if (c.stalledPeer)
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
      lost = std::min<uint32_t>(reason, 0xFF);
      break;
  }
  std::fflush(stderr);
  for (const Player& p : remote) depart(p, false);
  lostNoticeDue_ = true;
  lostReason_ = lost;
}

}  // namespace dptcp
