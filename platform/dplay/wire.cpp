/*
 * Turns each message struct into a whole frame and back, and cuts frames off a receive buffer. An
 * encoder fills a Writer field by field and ends with done(); the matching decoder gets the
 * payload alone and reads it through a Reader in the same field order, so the two have to change
 * together. splitFrame comes first on the receiving side, and the kind it reports tells the caller
 * which decoder to use. A decoder that returns false may already have filled some fields, so its
 * message counts only after true.
 */
#include "platform/dplay/wire.h"

#include <cstring>

namespace dpwire {
namespace {

class Writer {
 public:
  explicit Writer(uint32_t kind) {
    // Holds the place of the length, which is known only in done().
    u32(0);
    u32(kind);
  }
  void u8(uint8_t v) { out_.push_back(v); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void guid(const DpGuid& g) { out_.insert(out_.end(), g.b, g.b + 16); }
  void bytes(const uint8_t* p, size_t n) { out_.insert(out_.end(), p, p + n); }
  // A u8 length and the bytes, clipped to the bound.
  void str(const std::string& s, size_t limit) {
    // The length goes out as one byte, so limit must not exceed 255.
    size_t n = s.size() < limit ? s.size() : limit;
    u8(static_cast<uint8_t>(n));
    bytes(reinterpret_cast<const uint8_t*>(s.data()), n);
  }
  std::vector<uint8_t> done() {
    // A ping is 12 bytes here (length, kind, stamp), so the length written is 8.
    uint32_t len = static_cast<uint32_t>(out_.size() - 4);
    for (int i = 0; i < 4; ++i) out_[i] = static_cast<uint8_t>(len >> (8 * i));
    // The buffer is moved out, so a Writer is used up by this call.
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
};

// A cursor over borrowed bytes. at_ never passes n_, so n_ - at_ cannot wrap around, and a read
// that fails its size check leaves the cursor where it was.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool u8(uint8_t& v) {
    if (n_ - at_ < 1) return false;
    v = p_[at_++];
    return true;
  }
  bool u32(uint32_t& v) {
    if (n_ - at_ < 4) return false;
    v = 0;
    // Widened before the shift: as an int, a byte of 0x80 or more shifted by 24 would reach the
    // sign bit.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p_[at_ + i]) << (8 * i);
    at_ += 4;
    return true;
  }
  bool guid(DpGuid& g) {
    if (n_ - at_ < 16) return false;
    std::memcpy(g.b, p_ + at_, 16);
    at_ += 16;
    return true;
  }
  // A string longer than its bound, or one holding a NUL, is malformed.
  bool str(std::string& s, size_t limit) {
    uint8_t len = 0;
    // What is left is measured after the length byte: with 5 bytes left and a length of 5, only 4
    // remain and the string is refused.
    if (!u8(len) || len > limit || n_ - at_ < len) return false;
    s.assign(reinterpret_cast<const char*>(p_ + at_), len);
    at_ += len;
    // EnumSessions hands a name on as a C string, which would end early at a NUL.
    return s.find('\0') == std::string::npos;
  }
  void rest(std::vector<uint8_t>& v) {
    v.assign(p_ + at_, p_ + n_);
    at_ = n_;
  }
  size_t left() const { return n_ - at_; }
  bool end() const { return at_ == n_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

}  // namespace

std::vector<uint8_t> encode(const EnumRequest& m) {
  Writer w(ENUM_REQUEST);
  w.u32(m.magic);
  w.u32(m.version);
  w.guid(m.application);
  return w.done();
}
bool decode(const uint8_t* p, size_t n, EnumRequest& m) {
  Reader r(p, n);
  // The && chain keeps the reads in wire order and stops at the first failure; end() refuses
  // trailing bytes. The magic and version are only read, so comparing them is left to the caller.
  return r.u32(m.magic) && r.u32(m.version) && r.guid(m.application) && r.end();
}

std::vector<uint8_t> encode(const EnumReply& m) {
  Writer w(ENUM_REPLY);
  w.guid(m.instance);
  w.guid(m.application);
  w.u32(m.flags);
  w.u32(m.maxPlayers);
  w.u32(m.currentPlayers);
  w.str(m.name, kDpMaxSessionName);
  return w.done();
}
bool decode(const uint8_t* p, size_t n, EnumReply& m) {
  Reader r(p, n);
  return r.guid(m.instance) && r.guid(m.application) && r.u32(m.flags) && r.u32(m.maxPlayers) &&
         r.u32(m.currentPlayers) && r.str(m.name, kDpMaxSessionName) && r.end();
}

std::vector<uint8_t> encode(const JoinRequest& m) {
  Writer w(JOIN_REQUEST);
  w.u32(m.magic);
  w.u32(m.version);
  w.guid(m.instance);
  return w.done();
}
bool decode(const uint8_t* p, size_t n, JoinRequest& m) {
  Reader r(p, n);
  return r.u32(m.magic) && r.u32(m.version) && r.guid(m.instance) && r.end();
}

std::vector<uint8_t> encode(const JoinAccept& m) {
  Writer w(JOIN_ACCEPT);
  w.u32(m.flags);
  w.u32(m.maxPlayers);
  return w.done();
}
bool decode(const uint8_t* p, size_t n, JoinAccept& m) {
  Reader r(p, n);
  return r.u32(m.flags) && r.u32(m.maxPlayers) && r.end() && m.maxPlayers <= kDpMaxPlayers;
}

std::vector<uint8_t> encode(const JoinRefuse& m) {
  Writer w(JOIN_REFUSE);
  w.u32(m.reason);
  return w.done();
}
bool decode(const uint8_t* p, size_t n, JoinRefuse& m) {
  Reader r(p, n);
  return r.u32(m.reason) && r.end();
}

std::vector<uint8_t> encode(const PlayerCreate& m) {
  Writer w(PLAYER_CREATE);
  w.u32(m.nonce);
  w.str(m.name, kDpMaxPlayerName);
  return w.done();
}
bool decode(const uint8_t* p, size_t n, PlayerCreate& m) {
  Reader r(p, n);
  return r.u32(m.nonce) && r.str(m.name, kDpMaxPlayerName) && r.end();
}

std::vector<uint8_t> encode(const PlayerCreated& m) {
  Writer w(PLAYER_CREATED);
  w.u32(m.nonce);
  w.u32(m.id);
  return w.done();
}
bool decode(const uint8_t* p, size_t n, PlayerCreated& m) {
  Reader r(p, n);
  // An id of 0 has to pass here, as it carries the refusal.
  return r.u32(m.nonce) && r.u32(m.id) && r.end();
}

std::vector<uint8_t> encode(const PlayerDestroy& m) {
  Writer w(PLAYER_DESTROY);
  w.u32(m.id);
  return w.done();
}
bool decode(const uint8_t* p, size_t n, PlayerDestroy& m) {
  Reader r(p, n);
  return r.u32(m.id) && r.end() && m.id != 0;
}

std::vector<uint8_t> encode(const Roster& m) {
  Writer w(ROSTER);
  // Entries past the bound are left out, and the count written is the clipped one, so it matches
  // what follows.
  size_t count = m.players.size() < kMaxRoster ? m.players.size() : kMaxRoster;
  w.u32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    w.u32(m.players[i].id);
    w.u32(m.players[i].flags);
    w.str(m.players[i].name, kDpMaxPlayerName);
  }
  return w.done();
}
bool decode(const uint8_t* p, size_t n, Roster& m) {
  Reader r(p, n);
  uint32_t count = 0;
  if (!r.u32(count) || count > kMaxRoster) return false;
  m.players.clear();
  for (uint32_t i = 0; i < count; ++i) {
    RosterEntry e;
    if (!r.u32(e.id) || !r.u32(e.flags) || !r.str(e.name, kDpMaxPlayerName) || e.id == 0)
      return false;
    // One repeated id refuses the whole roster. The nested scan stays bounded because count was
    // checked first.
    for (const RosterEntry& seen : m.players)
      if (seen.id == e.id) return false;
    m.players.push_back(std::move(e));
  }
  return r.end();
}

std::vector<uint8_t> encode(const Data& m) {
  Writer w(DATA);
  w.u32(m.from);
  w.u32(m.to);
  // The message has no length of its own: it is whatever follows the two ids. Nothing is clipped
  // here, so one longer than kDpMaxMessage makes a frame that splitFrame calls BAD.
  w.bytes(m.bytes.data(), m.bytes.size());
  return w.done();
}
bool decode(const uint8_t* p, size_t n, Data& m) {
  Reader r(p, n);
  // A zero sender is refused, while a zero `to` passes.
  if (!r.u32(m.from) || !r.u32(m.to) || m.from == 0) return false;
  if (r.left() == 0 || r.left() > kDpMaxMessage) return false;
  r.rest(m.bytes);
  return true;
}

std::vector<uint8_t> encodePing(uint32_t kind, uint32_t stamp) {
  Writer w(kind);
  w.u32(stamp);
  return w.done();
}
bool decode(const uint8_t* p, size_t n, Ping& m) {
  Reader r(p, n);
  return r.u32(m.stamp) && r.end();
}

std::vector<uint8_t> encodeLeave() { return Writer(LEAVE).done(); }
std::vector<uint8_t> encode(const Leave& m) {
  Writer w(LEAVE);
  if (m.reason != 0) w.u32(m.reason);
  return w.done();
}
bool decode(const uint8_t* p, size_t n, Leave& m) {
  // Set before the early return, so an empty farewell does not keep an old reason.
  m.reason = 0;
  if (n == 0) return true;
  Reader r(p, n);
  return r.u32(m.reason) && r.end();
}
bool decodeEmpty(const uint8_t*, size_t n) { return n == 0; }

// Looks only at the front of the buffer and removes nothing: after FRAME the caller drops
// out.total bytes before asking again. `out` is meaningful only with FRAME.
Split splitFrame(const uint8_t* p, size_t n, FrameView& out) {
  if (n < 4) return Split::NEED_MORE;
  uint32_t len = 0;
  for (int i = 0; i < 4; ++i) len |= static_cast<uint32_t>(p[i]) << (8 * i);
  // The length is checked before waiting for the rest, so a hostile length cannot make the
  // reader buffer more than one bounded frame.
  if (len < 4 || len > 4 + kMaxPayload) return Split::BAD;
  if (n < 4 + static_cast<size_t>(len)) {
    // Once the kind has arrived, an unknown one is refused without waiting for its payload.
    if (n >= 8) {
      uint32_t kind = 0;
      for (int i = 0; i < 4; ++i) kind |= static_cast<uint32_t>(p[4 + i]) << (8 * i);
      if (kind == 0 || kind > KIND_LAST) return Split::BAD;
    }
    return Split::NEED_MORE;
  }
  out.kind = 0;
  for (int i = 0; i < 4; ++i) out.kind |= static_cast<uint32_t>(p[4 + i]) << (8 * i);
  if (out.kind == 0 || out.kind > KIND_LAST) return Split::BAD;
  // Points into the caller's buffer, so it must be decoded before that buffer changes.
  out.payload = p + 8;
  out.size = len - 4;
  // With len 12 the payload is 8 bytes and the frame takes 16.
  out.total = 4 + static_cast<size_t>(len);
  return Split::FRAME;
}

}  // namespace dpwire
