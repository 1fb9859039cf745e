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
constexpr uint32_t kDpMaxPendingOut = 1u << 20;  // bytes queued to one peer before Send is busy
constexpr uint32_t kDpMaxPlayersPerMachine = 2;  // players one connection may create (a split screen)

DirectPlay* dpTcpCreate();
OptionList dpTcpOptions();  // the settings above, for a program's table
// The port of the most recently opened host session (useful with --net-port 0).
uint16_t dpTcpLastListenPort();
// The millisecond clock of keep-alive and hand-shake time-outs (tests); null restores the real one.
void dpTcpSetClock(uint64_t (*nowMs)());
