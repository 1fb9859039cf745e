// The messages waiting for Receive.
#include <algorithm>

#include "platform/dplay/tcp_internal.h"

namespace dptcp {

void Inbox::push(Message m) {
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

bool Inbox::take(bool toPlayer, DPID to, Message& out) {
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

void Inbox::purge(DPID from) {
  for (size_t i = 0; i < lanes_.size(); ++i) {
    if (lanes_[i].from != from) continue;
    count_ -= lanes_[i].q.size();
    bytes_ -= lanes_[i].bytes;
    eraseLane(i);
    return;
  }
}

void Inbox::purgeTo(DPID to) {
  for (size_t i = 0; i < lanes_.size();) {
    Lane& l = lanes_[i];
    for (auto it = l.q.begin(); it != l.q.end();) {
      if (it->to != to) {
        ++it;
        continue;
      }
      const size_t cost = keep(*it);
      l.bytes -= cost;
      bytes_ -= cost;
      --count_;
      it = l.q.erase(it);
    }
    if (l.q.empty())
      eraseLane(i);
    else
      ++i;
  }
}

bool Inbox::holds(DPID from) const {
  for (const Lane& l : lanes_)
    if (l.from == from) return !l.q.empty();
  return false;
}

void Inbox::clear() {
  lanes_.clear();
  turn_ = count_ = bytes_ = 0;
}

// The turn stays with the lane it pointed at (or the one after an erased one).
void Inbox::eraseLane(size_t i) {
  lanes_.erase(lanes_.begin() + long(i));
  if (turn_ > i) --turn_;
  if (turn_ >= lanes_.size()) turn_ = 0;
}

void Inbox::dropOldest(Lane& l) {
  const size_t cost = keep(l.q.front());
  l.bytes -= cost;
  bytes_ -= cost;
  --count_;
  l.q.pop_front();
  ++overflowed;
}

}  // namespace dptcp
