// The network race protocol over the engine's transport: player numbers and the race set-up in
// the lobby, the ready and start barriers, and the car states of the race. Every message begins
// with a 32-bit type; all values are little-endian and packed, written and read field by field.
//
// Everything received is outside input: a message of a wrong size, malformed, out of range or not
// its sender's to give is dropped whole and counted, with at most one log line a second per sender
// and reason.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/net/net.h"
#include "game/net/net_finish.h"
#include "game/state/race_setup.h"
#include "game/state/race_state.h"
#include "game/state/records.h"

enum NetMsgType : uint32_t {
  NETMSG_PLAYER_NUMBER = 1,  // host -> each player
  NETMSG_START_REQUEST = 3,  // client -> host
  NETMSG_START = 4,          // host -> all
  NETMSG_CAR_STATE = 5,      // both
  NETMSG_SETUP = 6,          // host -> all present
  NETMSG_CLIENT_CAR = 7,     // client -> host
  NETMSG_SETUP_DONE = 8,     // host -> all
  NETMSG_READY = 9,          // client -> host
  NETMSG_ALL_READY = 10,     // host -> all
};

constexpr uint32_t NETMSG_PLAYER_NUMBER_BYTES = 8;
constexpr uint32_t NETMSG_SIGNAL_BYTES = 4;  // types 3, 4, 8, 9, 10: the type alone
constexpr uint32_t NETMSG_CAR_STATE_BYTES = 198;
constexpr uint32_t NETMSG_SETUP_BYTES = 244;
constexpr uint32_t NETMSG_CLIENT_CAR_BYTES = 27;
constexpr uint32_t NET_RECEIVE_BYTES = 1024;  // every receive offers this much
constexpr int NET_RECEIVE_LIMIT = 1024;       // messages one receive step takes at most

// The size of a message of this type; 0 for a type the protocol does not have.
uint32_t netMessageSize(uint32_t type);
// The type word of a buffer; 0 when it holds fewer than 4 bytes.
uint32_t netMessageType(const uint8_t* bytes, size_t size);

// Types 3, 4, 8, 9 and 10 carry nothing but their type.
void netWriteSignal(uint32_t type, uint8_t out[NETMSG_SIGNAL_BYTES]);
bool netParseSignal(const uint8_t* bytes, size_t size, uint32_t type);

// Type 1: the receiver's transport index + 1.
void netWritePlayerNumber(uint32_t number, uint8_t out[NETMSG_PLAYER_NUMBER_BYTES]);
bool netParsePlayerNumber(const uint8_t* bytes, size_t size, uint32_t& number);

// Type 6.
struct NetSetupMessage {
  int32_t track;  // the race number in a championship
  int32_t cup;
  int32_t obstacles;
  int32_t mode;
  int32_t carCount;
  int32_t playerCount;
  int32_t kind[GRID_SLOTS];
  int32_t model[GRID_SLOTS];
  int32_t gridOrder[GRID_SLOTS];
  char name[GRID_SLOTS][NAME_BYTES];
};
void netWriteSetup(const NetSetupMessage& m, uint8_t out[NETMSG_SETUP_BYTES]);
bool netParseSetup(const uint8_t* bytes, size_t size, NetSetupMessage& out);
// Every field in its record range; kinds 1 or 2 and models 0..10 for the slots below the car count.
bool netSetupValid(const NetSetupMessage& m);

// Type 7.
struct NetClientCarMessage {
  uint32_t model;
  uint32_t kind;  // always 2
  char name[NAME_BYTES];
};
void netWriteClientCar(const NetClientCarMessage& m, uint8_t out[NETMSG_CLIENT_CAR_BYTES]);
bool netParseClientCar(const uint8_t* bytes, size_t size, NetClientCarMessage& out);
bool netClientCarValid(const NetClientCarMessage& m);

// Type 5: one car's state; the field each offset carries is named after its record field.
struct NetCarStateMessage {
  int16_t car;           // 4: slot in the sender's numbering
  int16_t state;         // 6
  int16_t notice;        // 8: 0, 3, 100, 101, 102
  int16_t noticePlayer;  // 10
  double y;              // 12 car
  double tiltAcross;     // 20 car
  double tiltAlong;      // 28 car
  double heading;        // 36 body
  double spin;           // 44 body
  double posX;           // 52 body
  double posZ;           // 60 body
  double velX;           // 68 body
  double velZ;           // 76 body
  double speed;          // 84 body
  double lateralSpeed;   // 92 body
  double steer;          // 100 body
  double gripLong;       // 108 body
  double driveForce;     // 116 body
  double impact;         // 124 body
  double contactX;       // 132 body
  double contactZ;       // 140 body
  double rearSlip;       // 148 car
  double frontSlip;      // 156 car
  double raceTime;       // 164 car
  uint32_t throttleHigh; // 172 car
  double swayAcross;     // 176 car
  double swayAlong;      // 184 car
  int8_t locked;         // 192 body
  int8_t turboMode;      // 193 car
  int8_t finishPlace;    // 194 car
  int8_t out;            // 195 car
  int8_t squashPending;  // 196 car
  int8_t sliding;        // 197 body
};
void netWriteCarState(const NetCarStateMessage& m, uint8_t out[NETMSG_CAR_STATE_BYTES]);
bool netParseCarState(const uint8_t* bytes, size_t size, NetCarStateMessage& out);
// Values a car can hold in a race of `cars` cars (the notice fields are the steps' to judge).
bool netCarStateValid(const NetCarStateMessage& m, int32_t cars);
// From car and body records (notice 0), and onto them (the apply step of a receive).
void netFillCarState(const CarRecord& car, const BodyRecord& body, int16_t number, NetCarStateMessage& out);
void netApplyCarState(const NetCarStateMessage& m, CarRecord& car, BodyRecord& body);

// Message-protocol state.
struct NetProtocolState {
  int32_t readyFlags[NET_MAX_PLAYERS] = {};   // per transport index: reported ready in this barrier
  int32_t lobbyCounter = 0;
  int32_t barrierCounter = 0;
  int32_t hostIndex = -1;     // client: the host's transport index; -1 until numbered
  int32_t ownNumber = 0;      // client: the slot the host gave this machine; 0 on the host
  int32_t raceCarCount = 0;   // the race's cars (set-up message)
  int32_t raceFrameCounter = 0;                 // racing frames since the table was refreshed
  int32_t departureRaised[NET_MAX_PLAYERS] = {};  // host: the quit notice of entry p's slot was raised
  int32_t hostLostRaised = 0;                   // client: the host-quit notice was raised
  int32_t sessionLostSaid = 0;                  // host: the transport's loss of the session was logged
  int32_t lastSetupValid = 0;                   // client: a set-up was taken from the host
  NetSetupMessage lastSetup = {};               // client: the last one taken
  int32_t raced = 0;                            // car states went since the last barrier: a new race next
  DPID slotHolder[GRID_SLOTS] = {};             // host: the player whose car slot s is (0: none named)
  int32_t stalled[NET_MAX_PLAYERS] = {};        // host: entry p was put out of this race for not answering
  int32_t barrierPhase = 0;                     // host: the phase whose barrier is being waited in
  uint32_t barrierSinceMs = 0;                  // host: appClock when that wait began
  int32_t turnedAway[NET_MAX_PLAYERS] = {};     // host: the terminal was told entry p has no car
  int32_t refused = 0;                          // client: the host had no car for this machine
  char slotNames[GRID_SLOTS][NAME_BYTES] = {};  // each slot's name in the host's last set-up
  NetFinishWatch finish[GRID_SLOTS] = {};       // host: what it has seen of each remote car's finish
  double lastRaceClock = -1.0;                  // host: the race clock of the last receive that took
                                                // all there was (none before the green: -1)
  int32_t ownClaimed = 0;                       // client: this machine's car finished here
  int8_t ownClaimPlace = 0;                     // client: the place and time it finished with, which
  double ownClaimTime = 0.0;                    //   its states say until the host has its word
  int32_t hostWordSeen = 0;                     // client: the host's states named this machine's car
  int8_t hostWordOut = 0;                       // client: their word on its end: out, with the place
  int8_t hostWordPlace = 0;                     //   (0: a quit) and the time, or still racing
  double hostWordTime = 0.0;
};
extern NetProtocolState netProtocol;

// Why a received message was dropped.
enum NetDropReason : int32_t {
  NET_DROP_SIZE = 0,    // the size is not its type's (or above the receive buffer)
  NET_DROP_TYPE,        // a type the protocol does not have
  NET_DROP_SENDER,      // not the sender's to give (a client sending host messages, another peer)
  NET_DROP_RANGE,       // a field out of its range
  NET_DROP_CAR,         // a car-state for a car that is not the sender's
  NET_DROP_NOTICE,      // a notice the sender may not give
  NET_DROP_FINISH,      // a finish no race could have given (the rest of the car state is taken)
  NET_DROP_CLOCK,       // a racing state with a race time no race has by then
  NET_DROP_REASONS
};
constexpr int32_t NET_UNKNOWN_SENDER = NET_MAX_PLAYERS;  // the index of a sender not in the table
// Counts the drop; logs one line per sender and reason at most once a second (appClock), with
// the number of drops since the last line.
void netLogDrop(int32_t sender, NetDropReason reason);
// Drops counted since netMsgReset (for tests and the hostile peer's checks).
uint32_t netDropCount(int32_t sender, NetDropReason reason);
uint32_t netDropTotal();

// The protocol steps. The set-up ones take the front end's record.
void netMsgReset();
int32_t netExchangeSetup(NetSession* session, RaceSetupRecord* record);
void netFinishSetup(NetSession* session, RaceSetupRecord* record);
void netReadyBarrier(NetSession* session);
void netStartBarrier(NetSession* session);
// A race of a network game is loaded: no one has reported ready in it yet, and the barriers wait
// for everyone again.
void netClearReadyFlags();
void netSendCarStates(NetSession* session, CarRecord* cars, BodyRecord* bodies);
void netReceiveCarStates(NetSession* session, CarRecord* cars, BodyRecord* bodies);
// The host's race clock (seconds since its green; below 0 before it), set by the race frame before
// each receive.
extern double netRaceClock;
// 1: the host places a client's finish when its own lap count has the car over the line. Set to 0
// by peers that count no laps: a claim is then judged by its time alone, as it comes.
extern int32_t netCheckFinishLaps;
// What the host's receive asks of the race. A remote car's state that the race step has not seen
// when the next state of that car comes (a backlog: many in one receive) is seen by its lap count
// first, so that the count follows every position its machine sent, in order; the race step sees
// the last. Set by the game; none in peers that count no laps.
struct NetProtocolHooks {
  void (*CountRemoteLaps)(int32_t car) = nullptr;  // the car's lap count at the state its records hold
};
extern NetProtocolHooks netProtocolHooks;
// 0 gives the own number, the own number gives 0, any other is returned unchanged.
int32_t netMapPlayer(int32_t number);
