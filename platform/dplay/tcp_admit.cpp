// Which waiting connections the host keeps, what a member may send, and the lines that say what
// was dropped.
#include <algorithm>

#include "platform/dplay/tcp_internal.h"

namespace dptcp {

// When the address of c is at its own limit, the victim comes from that address alone, so one
// crowded address cannot push out the others. Below both limits the default Admission is returned
// unchanged.
Admission admitWaiting(const Conn& c, const std::vector<std::unique_ptr<Conn>>& conns, uint64_t now) {
  size_t sameAddress = 0, waiting = 0;
  Conn* oldestHere = nullptr;
  Conn* oldestAny = nullptr;
  for (const auto& o : conns) {
    if (o.get() == &c || o->dead || o->role != Role::HOST_PENDING || o->closeWhenFlushed) continue;
    ++waiting;
    const bool here = o->from == c.from;
    sameAddress += here ? 1 : 0;
    // Such connections still count towards both limits but are spared: one that has sent a byte,
    // or is younger than kDpFairChanceMs.
    if (o->heard != 0 || now - o->opened < kDpFairChanceMs) continue;
    if (here && (!oldestHere || o->opened < oldestHere->opened)) oldestHere = o.get();
    if (!oldestAny || o->opened < oldestAny->opened) oldestAny = o.get();
  }
  Admission a;
  if (sameAddress >= kDpMaxWaitingPerAddress) {
    a.victim = oldestHere;
    a.admit = oldestHere != nullptr;
  } else if (waiting >= kDpMaxWaiting) {
    a.victim = oldestAny;
    a.admit = oldestAny != nullptr;
  }
  return a;
}

bool SendCredit::charge(uint64_t now, size_t bytes) {
  if (at_ == 0 || now < at_) at_ = now;
  const int64_t ms = int64_t(std::min<uint64_t>(now - at_, 3600000));
  at_ = now;
  if (now - windowAt_ >= 1000) {
    windowAt_ = now;
    windowFrames_ = windowBytes_ = 0;
  }
  ++windowFrames_;
  windowBytes_ += uint32_t(bytes);
  // Balances are in thousandths, so ms times a per-second rate needs no division: 5 ms at 40 a
  // second gives back 200, a fifth of a frame. The cost comes off after the cap and even when
  // refused, so a balance can go below zero.
  frames_ = std::min(frames_ + ms * kDpMemberFramesPerSecond, int64_t(kDpMemberFrameBurst) * 1000) - 1000;
  bytes_ = std::min(bytes_ + ms * int64_t(kDpMemberBytesPerSecond), int64_t(kDpMemberByteBurst) * 1000) -
           int64_t(bytes) * 1000;
  return frames_ >= 0 && bytes_ >= 0;
}

void DropLine::note(const std::string& from, uint64_t now) {
  ++unsaid_;
  ++total_;
  from_ = from;
  tick(now);
}

void DropLine::tick(uint64_t now) {
  if (unsaid_ == 0) return;
  // The first drop is told at once; later ones add up until kDpDropLogMs has passed.
  if (said_ && now - saidAt_ < kDpDropLogMs) return;
  say_(unsaid_, from_);
  unsaid_ = 0;
  saidAt_ = now;
  said_ = true;
}

}  // namespace dptcp
