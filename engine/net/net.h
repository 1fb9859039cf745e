// Network transport: one session of the session service (platform/dplay), the table of remote
// players, send and receive of the game's messages, and the connection dialog.
//
// Players are addressed by their index in netPlayerTable. An entry stays while its player is in
// the session; once the player has left, the next newcomer takes it. Results: 1 for success, a
// NET_ERR_* number otherwise.
#pragma once
#include <cstdint>

#include "platform/dplay/dplay.h"
#include "platform/host/options.h"

constexpr int NET_MAX_PLAYERS = 23;
constexpr uint32_t NET_ALL_PLAYERS = 0x1000000;  // netSend to every player

struct NetPlayerRecord {
  char name[80];
  uint32_t host;           // 1 when the player's capabilities carry DPCAPS_ISHOST
  uint32_t maxBufferSize;
  uint32_t hundredBaud;
  uint32_t latency;
  uint32_t timeout;
};

struct NetPlayerTable {
  uint32_t count;  // entries used so far, 0..23 (present or not)
  uint32_t ids[NET_MAX_PLAYERS];
  uint32_t present[NET_MAX_PLAYERS];  // 1 while in the session, 0 once left
  NetPlayerRecord records[NET_MAX_PLAYERS];
  uint32_t localPlayer;  // this machine's player
};

// The capabilities of the session as last read by netRefreshPlayers.
struct NetSessionInfo {
  uint32_t host;
  uint32_t maxBufferSize;
  uint32_t hundredBaud;
  uint32_t latency;
  uint32_t timeout;
};

// The first word of every message is its type; these system types are acted on.
struct NetMessageHeader {
  uint32_t type;
};

enum NetModeValue : uint32_t {
  NET_MODE_NONE = 0,
  NET_MODE_SEARCHING = 1,
  NET_MODE_CANCELLED = 2,
  NET_MODE_HOST = 3,
  NET_MODE_CLIENT = 4,
};

enum netError : uint32_t {
  NET_ERR_ENUM_PLAYERS = 3000,
  NET_ERR_SESSION_CAPS = 3010,
  NET_ERR_PLAYER_CAPS = 3020,
  NET_ERR_SEND_INDEX = 3030,
  NET_ERR_RECEIVE_INDEX = 3031,
  NET_ERR_SEND_BUSY = 3040,
  NET_ERR_SEND_TOO_BIG = 3050,
  NET_ERR_SEND_OBJECT = 3051,
  NET_ERR_SEND_PARAMS = 3052,
  NET_ERR_SEND_PLAYER = 3053,
  NET_ERR_SEND_OTHER = 3060,
  NET_ERR_RECEIVE_SMALL = 3080,
  NET_ERR_RECEIVE_PARAMS = 3090,
  NET_ERR_RECEIVE_PLAYER = 3100,
  NET_ERR_RECEIVE_NONE = 3110,
  NET_ERR_RECEIVE_OTHER = 3120,
  NET_ERR_SYSTEM_SMALL = 3140,
  NET_ERR_SYSTEM_PARAMS = 3150,
  NET_ERR_SYSTEM_OTHER = 3160,
  NET_ERR_NOW_HOST = 3200,
  NET_ERR_SESSION_LOST = 3210,
  NET_ERR_TABLE_FULL = 3250,
};

extern uint32_t netMode;
// Why the last session was lost (0: the host left; else the host dropped this machine, a
// DPSESSIONLOST_ reason); written by the receive that reported 3210, cleared by netDialog.
extern uint32_t netSessionLostReason;
// Why the host dropped this machine, for the log and the terminal ("it had gone silent for too
// long"), or null for reason 0 (the host left).
const char* netDroppedWhy(uint32_t reason);
extern NetPlayerTable netPlayerTable;
extern NetSessionInfo netSessionInfo;

// Clears the table and netMode, runs the connection dialog; returns 1, the outcome in netMode.
int netDialog();
OptionList netDialogOptions();  // --net-dialog, for a program's table
// Leaves the session (mode 3 or 4); netMode := 0; returns 1.
int netClose();
// Brings the table up to date with the session's remote players: 1, 3000, 3010, 3020 or 3250
// (a newcomer found all 23 entries taken by present players).
int netRefreshPlayers();
// The present entries of the table.
uint32_t netPresentPlayers();
// To a present entry 0..22 or NET_ALL_PLAYERS: 1 or 3030..3060.
int netSend(uint32_t player, const void* data, uint32_t size);
// mode 1: any message; else only messages addressed to this machine (*player must be present).
// 1 with the sender's index in *player and the byte count in *size, else an error number; the
// result is also left in engineLastError. A message too big for the buffer (3080, *size its
// size) leaves its sender's index in *player, NET_MAX_PLAYERS for a sender not in the table.
int netReceive(uint32_t* player, void* buffer, uint32_t* size, int mode);

// Steps of the above, visible for tests.
int netSystemMessage(const void* buffer, uint32_t size, DpResult result);
int netReceiveResult(uint32_t* player, const void* buffer, uint32_t size, DpResult result,
                     DPID sender);
DpResult netCreate(const DpGuid* provider, DirectPlay** out);

// The application identifier put into every session this program creates or looks for: 16 bytes
// the application shell publishes at start; null means the built-in one.
extern const uint8_t* netApplicationId;
// The session object (null when none).
DirectPlay* netSessionObject();
