// The TCP/IP provider. Sessions run in a star: every client holds one connection to the host,
// which relays messages between clients and pushes the player roster to everyone.
//
// Settings (platform/host/options.h): --net-hosts a,b[:port] where to look for sessions
// (default 127.0.0.1), --net-port the session port (default kDpDefaultPort; 0 lets a host take a
// free one), --net-bind the address a host listens on (default 127.0.0.1: only this machine can
// join unless the user asks for another address).
#pragma once
#include <cstdint>

#include "platform/dplay/dplay.h"
#include "platform/host/options.h"

constexpr uint16_t kDpDefaultPort = 31637;
constexpr uint32_t kDpKeepAliveMs = 1000;       // a ping after this long without sending
constexpr uint32_t kDpKeepAliveTimeoutMs = 10000;  // a peer silent this long has left
constexpr uint32_t kDpHandshakeMs = 5000;        // a new connection must say what it wants
constexpr uint32_t kDpSilentHandshakeMs = 1000;  // ... and one that has sent nothing is dropped sooner
constexpr uint32_t kDpMaxWaitingPerAddress = 4;  // connections not yet in the session, per address
constexpr uint32_t kDpMaxWaiting = 32;           // ... and from all addresses
constexpr uint32_t kDpDropLogMs = 10000;         // at most one line this often on dropped connections
constexpr uint32_t kDpConnectMs = 3000;          // join and player creation wait this long
constexpr uint32_t kDpMaxPendingOut = 512u << 10;  // bytes queued to one peer before Send is busy
// Everything that waits to go to one peer counts, the host's answers to it too: a peer that lets
// more wait does not read what it is sent, and is dropped as a slow reader (a host left). Room
// above the busy bound for one more message and the answers of a while.
constexpr uint32_t kDpMaxQueuedOut = kDpMaxPendingOut + (64u << 10);
// A member the host drops is told why; its connection closes once the farewell is out and the
// member has closed its end, or after this long. At most kDpMaxFarewells wait so at once.
constexpr uint32_t kDpFarewellMs = 1000;
constexpr uint32_t kDpMaxFarewells = 8;
// A member whose host closed the connection without a farewell asks the host, on a new connection,
// whether it still holds the session (it then closed on this machine), waiting this long at most.
constexpr uint32_t kDpAskHostMs = 1000;
constexpr uint32_t kDpMaxPlayersPerMachine = 2;  // players one connection may create (a split screen)

// What a session holds for Receive. Messages wait in one lane per sender, taken in turn, so one
// sender cannot hold back another's; past a bound the oldest message of the fullest lane goes.
// A message counts its bytes and kDpQueuedKeep for its keeping.
constexpr uint32_t kDpMaxQueuedPerSender = 1024;
constexpr uint32_t kDpMaxQueuedBytesPerSender = 256u << 10;
constexpr uint32_t kDpMaxQueued = 4096;            // ... from all senders together
constexpr uint32_t kDpMaxQueuedBytes = 2u << 20;
constexpr uint32_t kDpQueuedKeep = 64;
constexpr uint32_t kDpReadPerPass = 32u << 10;     // bytes taken from one connection in one pass
// The host relays a member's message to a machine only while less than this waits to go to it:
// a slow reader misses relays instead of growing the host's memory or being dropped.
constexpr uint32_t kDpMaxRelayOut = 256u << 10;
// What a member may send the host: on average and at once, in frames and in bytes. A game sends
// a few messages a frame (a client its car 36 times a second, under 10 KB); a member that sends
// far more is dropped, which the others see as its departure.
constexpr uint32_t kDpMemberFramesPerSecond = 2000;
constexpr uint32_t kDpMemberFrameBurst = 4000;
constexpr uint32_t kDpMemberBytesPerSecond = 1u << 20;
constexpr uint32_t kDpMemberByteBurst = 2u << 20;

// The provider's own counts, for tests and measurements.
struct DpTcpCounters {
  uint32_t queued = 0, queuedBytes = 0;          // waiting for Receive (bytes with their keeping)
  uint32_t peakQueued = 0, peakQueuedBytes = 0;  // the most since the object was made
  uint64_t overflowed = 0;                       // messages dropped past the bounds above
  uint64_t pendingOut = 0;                       // bytes waiting to go out, all connections
  uint64_t peakPendingOut = 0;                   // the most that waited for one connection
  uint64_t relaysDropped = 0;                    // relays not queued for a slow reader
  uint32_t floodDropped = 0;                     // members dropped for sending too much
  uint32_t slowReadersDropped = 0;               // members dropped for reading too little
  uint32_t peakMemberFrames = 0, peakMemberBytes = 0;  // the most one member sent in a second
};
// The counts of a TCP/IP session object (zeros for any other).
DpTcpCounters dpTcpCounters(const DirectPlay* session);

DirectPlay* dpTcpCreate();
OptionList dpTcpOptions();  // the settings above, for a program's table
// The port of the most recently opened host session (useful with --net-port 0).
uint16_t dpTcpLastListenPort();
// The millisecond clock of keep-alive and hand-shake time-outs (tests); null restores the real one.
void dpTcpSetClock(uint64_t (*nowMs)());
