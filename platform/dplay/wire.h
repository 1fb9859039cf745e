// The TCP/IP provider's wire format. A frame is
//   u32 length (bytes after this word: 4 + payload), u32 kind, payload
// little-endian, with every field written and read by the functions here. A frame whose length
// is out of bounds, whose kind is unknown, or whose payload does not parse exactly is refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dplay/dplay.h"

namespace dpwire {

constexpr uint32_t kMagic = 0x504E5851;  // "QXNP"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 8;
// Largest payload: a data frame (from, to, message) is the biggest kind.
constexpr uint32_t kMaxPayload = 8 + kDpMaxMessage;
constexpr uint32_t kMaxRoster = kDpMaxPlayers;

enum Kind : uint32_t {
  ENUM_REQUEST = 1,
  ENUM_REPLY = 2,
  JOIN_REQUEST = 3,
  JOIN_ACCEPT = 4,
  JOIN_REFUSE = 5,
  PLAYER_CREATE = 6,
  PLAYER_CREATED = 7,
  PLAYER_DESTROY = 8,
  ROSTER = 9,
  DATA = 10,
  PING = 11,
  PONG = 12,
  LEAVE = 13,
  KIND_LAST = 13,
};

struct EnumRequest {
  uint32_t magic = kMagic, version = kVersion;
  DpGuid application{};
};
struct EnumReply {
  DpGuid instance{}, application{};
  uint32_t flags = 0, maxPlayers = 0, currentPlayers = 0;
  std::string name;  // up to kDpMaxSessionName bytes
};
struct JoinRequest {
  uint32_t magic = kMagic, version = kVersion;
  DpGuid instance{};
};
struct JoinAccept {
  uint32_t flags = 0, maxPlayers = 0;
};
struct JoinRefuse {
  uint32_t reason = 0;  // a DpResult
};
struct PlayerCreate {
  uint32_t nonce = 0;
  std::string name;  // up to kDpMaxPlayerName bytes
};
struct PlayerCreated {
  uint32_t nonce = 0;
  DPID id = 0;  // 0 = refused
};
struct PlayerDestroy {
  DPID id = 0;
};
struct RosterEntry {
  DPID id = 0;
  uint32_t flags = 0;  // kOnHost
  std::string name;
};
constexpr uint32_t kOnHost = 1;
struct Roster {
  std::vector<RosterEntry> players;  // at most kMaxRoster
};
struct Data {
  DPID from = 0, to = 0;
  std::vector<uint8_t> bytes;  // up to kDpMaxMessage
};
struct Ping {
  uint32_t stamp = 0;
};
// A farewell. A machine that leaves sends it empty; the host that drops a member says why. A
// leave of any payload ends the connection, so a peer that knows no reason still leaves.
struct Leave {
  uint32_t reason = 0;  // one of the kLeave values
};
constexpr uint32_t kLeaveSilent = 1;      // sent nothing for the keep-alive time
constexpr uint32_t kLeaveFlooded = 2;     // sent far more than a game does
constexpr uint32_t kLeaveSlowReader = 3;  // did not read what the host sent

// A whole frame (header included) for each kind.
std::vector<uint8_t> encode(const EnumRequest& m);
std::vector<uint8_t> encode(const EnumReply& m);
std::vector<uint8_t> encode(const JoinRequest& m);
std::vector<uint8_t> encode(const JoinAccept& m);
std::vector<uint8_t> encode(const JoinRefuse& m);
std::vector<uint8_t> encode(const PlayerCreate& m);
std::vector<uint8_t> encode(const PlayerCreated& m);
std::vector<uint8_t> encode(const PlayerDestroy& m);
std::vector<uint8_t> encode(const Roster& m);
std::vector<uint8_t> encode(const Data& m);
std::vector<uint8_t> encodePing(uint32_t kind, uint32_t stamp);  // PING or PONG
std::vector<uint8_t> encodeLeave();  // the empty farewell
std::vector<uint8_t> encode(const Leave& m);  // the empty one for reason 0

// Payload parsers: false unless the payload holds exactly one well-formed message.
bool decode(const uint8_t* p, size_t n, EnumRequest& m);
bool decode(const uint8_t* p, size_t n, EnumReply& m);
bool decode(const uint8_t* p, size_t n, JoinRequest& m);
bool decode(const uint8_t* p, size_t n, JoinAccept& m);
bool decode(const uint8_t* p, size_t n, JoinRefuse& m);
bool decode(const uint8_t* p, size_t n, PlayerCreate& m);
bool decode(const uint8_t* p, size_t n, PlayerCreated& m);
bool decode(const uint8_t* p, size_t n, PlayerDestroy& m);
bool decode(const uint8_t* p, size_t n, Roster& m);
bool decode(const uint8_t* p, size_t n, Data& m);
bool decode(const uint8_t* p, size_t n, Ping& m);
bool decode(const uint8_t* p, size_t n, Leave& m);  // empty (reason 0) or the reason
bool decodeEmpty(const uint8_t* p, size_t n);

// Splits frames off the front of a receive buffer.
enum class Split { NEED_MORE, FRAME, BAD };
struct FrameView {
  uint32_t kind = 0;
  const uint8_t* payload = nullptr;
  size_t size = 0;
  size_t total = 0;  // bytes the frame occupies in the buffer
};
Split splitFrame(const uint8_t* p, size_t n, FrameView& out);

}  // namespace dpwire
