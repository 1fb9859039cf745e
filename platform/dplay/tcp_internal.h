// The TCP/IP provider's working parts, shared by its files and open to its tests:
//   tcp_conn.cpp    addresses, a connection's output queue, connecting, reading and writing its socket
//   tcp_inbox.cpp   the messages waiting for Receive, one lane per sender
//   tcp_admit.cpp   which waiting connections the host keeps, a member's send credit, drop lines
//   tcp_host.cpp    the host's frames, routing, roster, and the members it drops
//   tcp_client.cpp  a member machine's frames and the end of its session
//   tcp_search.cpp  the session search, and asking a host whether it still holds the session
//   tcp.cpp         the session object's calls, its pump, keep-alives, and players' departures
#pragma once
#include <sys/socket.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dplay/tcp.h"
#include "platform/dplay/wire.h"

namespace dptcp {

// The provider's millisecond clock (dpTcpSetClock), and the real one waits are measured on.
uint64_t nowMs();
uint64_t realNowMs();
void setClock(uint64_t (*now)());  // null: the real one

struct Address {
  sockaddr_storage addr{};
  socklen_t len = 0;
};
bool setNonBlocking(int fd);
void resolve(const std::string& host, uint16_t port, bool passive, std::vector<Address>& out);
std::string addressText(const Address& a);             // "127.0.0.1:31637", "[::1]:31637"
std::string numericAddress(const sockaddr_storage& a);  // the address without the port
uint16_t sessionPort();
std::vector<Address> hostList();  // --net-hosts, resolved
DpGuid randomGuid();

// Whole frames waiting to go out on one connection, in blocks of a few frames each, so that its
// memory follows what waits. The front block may be partly sent.
class OutQueue {
 public:
  void push(const std::vector<uint8_t>& frame);
  size_t pending() const { return pending_; }
  bool empty() const { return pending_ == 0; }
  // The unsent bytes of the front block, and that n of them went out.
  const uint8_t* front(size_t* n) const;
  void sent(size_t n);
  // Drops every frame of which nothing went out: what is left ends where a frame ends, so that a
  // last frame queued after it reads as one.
  void dropUnbegun();
  void clear();

 private:
  static constexpr size_t kBlock = 16384;
  std::deque<std::vector<uint8_t>> blocks_;
  size_t head_ = 0;     // bytes of the front block already sent
  size_t pending_ = 0;  // bytes not yet sent, all blocks
};

// What a member may still send the host, refilled at the member rates up to the bursts (tcp.h),
// and what it sent in the current second.
class SendCredit {
 public:
  // Takes one frame of `bytes` at `now`; false once the member has sent far more than a game does.
  bool charge(uint64_t now, size_t bytes);
  uint32_t framesThisSecond() const { return windowFrames_; }
  uint32_t bytesThisSecond() const { return windowBytes_; }

 private:
  // Thousandths of a frame and of a byte.
  int64_t frames_ = int64_t(kDpMemberFrameBurst) * 1000;
  int64_t bytes_ = int64_t(kDpMemberByteBurst) * 1000;
  uint64_t at_ = 0;
  uint64_t windowAt_ = 0;
  uint32_t windowFrames_ = 0, windowBytes_ = 0;
};

// One line on standard error when something is dropped, then at most one per kDpDropLogMs with
// the count since the last line. `say` writes the line for a count and the last one's address.
class DropLine {
 public:
  using Say = std::function<void(uint32_t count, const std::string& from)>;
  explicit DropLine(Say say) : say_(std::move(say)) {}
  void note(const std::string& from, uint64_t now);  // one more; the line when one is due
  void tick(uint64_t now);                           // the line, when one is due and waits
  uint32_t total() const { return total_; }

 private:
  Say say_;
  uint32_t unsaid_ = 0, total_ = 0;
  uint64_t saidAt_ = 0;
  bool said_ = false;
  std::string from_;
};

enum class Role {
  SEARCHING,       // a search's connection to a host: the request out, one answer in
  HOST_PENDING,    // host side: connected, not yet said what it wants
  HOST_MEMBER,     // host side: a joined machine
  HOST_FAREWELL,   // host side: a dropped member, told why before the connection closes
  CLIENT_JOINING,  // client side: join request sent
  CLIENT_MEMBER,   // client side: the connection to the host
};

struct Conn {
  int fd = -1;
  Role role = Role::HOST_PENDING;
  Address where;  // what this end connected to (a search's or a member's connection)
  bool connecting = false;
  bool dead = false;
  bool closeWhenFlushed = false;
  bool endedByPeer = false;  // the peer closed (or broke) the connection without a farewell
  // A send met the peer's close: nothing more goes out, and what the peer sent before it (a
  // farewell among it) is read on until the close, for at most the keep-alive time.
  bool sendBroken = false;
  uint64_t sendBrokenAt = 0;
  std::vector<uint8_t> in;
  OutQueue out;
  uint64_t opened = 0, lastHeard = 0, lastSent = 0;
  // The last long silence of this end (a stopped process) and when it ended: a machine that runs
  // again reads what waited, in several passes, and sends in between before it meets the close.
  uint64_t silentFor = 0, silenceEnded = 0;
  uint32_t latencyMs = 0;
  // The keep-alive this end sent last: only an answer echoing its stamp measures the latency, on
  // this end's own clock (a peer's stamp is not to be trusted).
  uint32_t pingStamp = 0;
  uint64_t pingAt = 0;
  bool pingAnswered = true;
  uint32_t id = 0;  // host side: owner tag of the players this machine created
  bool toldPlayerLimit = false;  // host side: its refusal past kDpMaxPlayersPerMachine was logged
  std::string from;  // host side: the peer's address, without the port
  size_t heard = 0;  // bytes received
  SendCredit credit;  // host side: what the member may still send
  // Why the connection ends (a wire kLeave value, 0 = no reason): host side, why the host drops the
  // member; client side, why the host said it dropped this machine.
  uint32_t dropReason = 0;
  bool farewellRead = false;  // client side: the host's leave frame came (nothing is read after it)
  bool stalledPeer = false;   // client side: the host read nothing of what waited for it
  uint64_t farewellUntil = 0;  // host side: the farewell's connection closes by then
  bool farewellShut = false;   // ... and its sending side was shut once the farewell went

  ~Conn();
  size_t pending() const { return out.pending(); }
  void sentAt(uint64_t now);
};

// Of the connections that wait without having joined or searched, which one makes room for the
// newcomer: honest machines say what they want in their first bytes, so silent connections hold
// only a few places per address, and a newcomer takes the place of the oldest silent one once that
// one had its fair chance. A flood from one address then churns its own places and not the
// session's.
struct Admission {
  bool admit = true;
  Conn* victim = nullptr;  // to be dropped for the newcomer
};
Admission admitWaiting(const Conn& newcomer, const std::vector<std::unique_ptr<Conn>>& conns, uint64_t now);
constexpr uint64_t kDpFairChanceMs = 200;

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

// Messages waiting for Receive: one lane per sender, the lanes taken in turn; past the bounds
// (tcp.h) the oldest message of the fullest lane goes.
class Inbox {
 public:
  void push(Message m);
  // The oldest message for `to` (with toPlayer; else any) of the next lane in turn that has one.
  bool take(bool toPlayer, DPID to, Message& out);
  void purge(DPID from);  // every message of one sender
  void purgeTo(DPID to);  // every message for one player (a local player that is gone)
  bool holds(DPID from) const;  // a message of this sender waits
  void clear();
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
  void eraseLane(size_t i);
  void dropOldest(Lane& l);

  std::vector<Lane> lanes_;
  size_t turn_ = 0, count_ = 0, bytes_ = 0;
};

struct FoundSession {
  DpGuid instance{}, application{};
  Address where;
};

class TcpPlay final : public DirectPlay {
 public:
  TcpPlay();
  ~TcpPlay() override;
  void Release() override { delete this; }

  DpResult EnumSessions(const DPSESSIONDESC2* filter, uint32_t timeoutMs, DpEnumSessionsCallback callback,
                        void* context, uint32_t flags) override;
  DpResult Open(const DPSESSIONDESC2* desc, uint32_t flags) override;
  DpResult Close() override;
  DpResult CreatePlayer(DPID* id, const DPNAME* name, void*, const void*, uint32_t, uint32_t) override;
  DpResult DestroyPlayer(DPID id) override;
  DpResult EnumPlayers(const DpGuid*, DpEnumPlayersCallback callback, void* context, uint32_t flags) override;
  DpResult GetCaps(DPCAPS* caps, uint32_t flags) override;
  DpResult GetPlayerCaps(DPID id, DPCAPS* caps, uint32_t flags) override;
  DpResult Send(DPID from, DPID to, uint32_t flags, const void* data, uint32_t size) override;
  DpResult Receive(DPID* from, DPID* to, uint32_t flags, void* data, uint32_t* size) override;

  void pump();
  DpTcpCounters counters() const;

 private:
  enum class State { IDLE, HOST, CLIENT, LOST };

  // tcp.cpp
  bool waitUntil(uint32_t ms, const std::function<bool()>& done);
  void closeAll(bool tellPeers);
  DpResult openHost(const DPSESSIONDESC2* desc);
  DpResult openJoin(const DPSESSIONDESC2* desc);
  Player* findPlayer(DPID id);
  void systemMessage(uint32_t type, DPID player);
  void deliverLocal(DPID from, DPID to, const std::vector<uint8_t>& bytes);
  // The frames of a connection go to its role's handler.
  void handleFrame(Conn& c, const dpwire::FrameView& f);
  // Keep-alive frames mean the same from either side of a member connection. True when the frame
  // was one of them (a malformed one drops the peer).
  bool keepAliveFrame(Conn& c, const dpwire::FrameView& f);
  // A remote player leaves the session where its messages end: it stays listed until what it sent
  // before has been taken, and the notice of its going comes after them.
  // `notice`: with a notice of its going (a lost session says it all in its own notice).
  void depart(const Player& p, bool notice = true);
  void settleDepartures();
  void reap();
  // tcp_conn.cpp: a connection being made to an address (null when no socket could be had).
  std::unique_ptr<Conn> dial(const Address& to);
  // A frame for a connection, within the bound on what may wait for it (past it the peer is a slow
  // reader: a member is dropped, a host left).
  void queue(Conn& c, const std::vector<uint8_t>& frame);
  // The connection's socket: the connect completed, what came read and its frames handled (a
  // bounded share per call), what waits sent.
  void service(Conn& c);
  void flush(Conn& c);
  // tcp_search.cpp
  void searchFrame(Conn& c, const dpwire::FrameView& f);
  bool stillHosting(const Address& where);
  // tcp_host.cpp
  void acceptNew();
  void hostFrame(Conn& c, const dpwire::FrameView& f);
  void pendingFrame(Conn& c, const dpwire::FrameView& f);
  void route(DPID from, DPID to, const std::vector<uint8_t>& bytes, const Conn* source);
  void broadcastRoster();
  Conn* ownerConn(const Player& p);
  void dropMember(Conn& c, uint32_t reason);
  bool reapMember(size_t i);  // false when the connection was erased
  void farewell(Conn& c);
  // tcp_client.cpp
  void clientFrame(Conn& c, const dpwire::FrameView& f);
  void applyRoster(const dpwire::Roster& r);
  void sessionLost(Conn& c);

  State state_ = State::IDLE;
  std::vector<std::unique_ptr<Conn>> conns_;
  std::vector<Player> roster_;
  struct Departure {
    Player player;
    bool notice;
  };
  std::vector<Departure> departed_;  // gone, their last messages not yet all taken
  // The session-lost notice and its reason, held until the departed players' messages are taken.
  bool lostNoticeDue_ = false;
  uint32_t lostReason_ = 0;
  Inbox inbox_;
  std::vector<FoundSession> found_;
  // The answers of the search connections: the connection and the host's reply.
  struct Answer {
    const Conn* from;
    dpwire::EnumReply reply;
  };
  std::vector<Answer> answers_;
  DpGuid instance_{}, application_{};
  uint32_t sessionFlags_ = 0, maxPlayers_ = 0;
  size_t pumpTurn_ = 0;  // the connection a pass of pump starts with
  uint64_t peakPendingOut_ = 0;  // the most that waited for one connection

  // The host's side.
  struct Hosting {
    int listenFd = -1;
    std::string sessionName;
    DPID nextId = 0;
    uint32_t nextConnId = 1;
    DropLine waitingDropped, flooded, slowReaders;
    uint64_t relaysDropped = 0;
    uint32_t peakMemberFrames = 0, peakMemberBytes = 0;
    Hosting();
  } host_;

  // A member machine's side.
  struct Joining {
    uint32_t nonce = 0;
    bool createAnswered = false;
    DPID createdId = 0;
    DpResult refusal = DP_OK;  // the host's reason when it refused a join
  } client_;
};

// Pumps every live session object but `self`: one that waits lets the others of this process
// answer it (a test, or a program that holds both ends).
void pumpOthers(TcpPlay* self);

}  // namespace dptcp
