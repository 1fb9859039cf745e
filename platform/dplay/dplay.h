// The network session service the engine's transport sits on: service providers, sessions,
// players, capabilities, send and receive, and the system messages a session produces.
//
// Two providers: TCP/IP (a real transport between processes and machines, see tcp.cpp) and an
// in-process fake for unit tests (fake.h). Everything is polled from the caller's thread: sockets
// are serviced inside the calls, and enumeration callbacks run inside the call that requests them.
#pragma once
#include <cstddef>
#include <cstdint>

struct DpGuid {
  uint8_t b[16];
};
bool operator==(const DpGuid& a, const DpGuid& b);

using DPID = uint32_t;
constexpr DPID DPID_SYSMSG = 0;      // sender of system messages
constexpr DPID DPID_ALLPLAYERS = 0;  // receiver "every player"

// Results: DP_OK or one of the failures below.
enum DpResult : int32_t {
  DP_OK = 0,
  DPERR_BUSY = 1,
  DPERR_SENDTOOBIG = 2,
  DPERR_INVALIDOBJECT = 3,
  DPERR_INVALIDPARAMS = 4,
  DPERR_INVALIDPLAYER = 5,
  DPERR_BUFFERTOOSMALL = 6,
  DPERR_NOMESSAGES = 7,
  DPERR_NOSESSIONS = 8,
  DPERR_NOCONNECTION = 9,
  DPERR_CONNECTIONLOST = 10,
  DPERR_TIMEOUT = 11,
  DPERR_ALREADYINITIALIZED = 12,
  DPERR_CANTCREATEPLAYER = 13,
  DPERR_UNAVAILABLE = 14,
  DPERR_GENERIC = 15,
};

// Session flags.
constexpr uint32_t DPSESSION_MIGRATEHOST = 0x04;
constexpr uint32_t DPSESSION_KEEPALIVE = 0x40;

// Open flags.
constexpr uint32_t DPOPEN_JOIN = 0x01;
constexpr uint32_t DPOPEN_CREATE = 0x02;

// Enumeration flags.
constexpr uint32_t DPENUMSESSIONS_AVAILABLE = 0x01;
constexpr uint32_t DPENUMPLAYERS_REMOTE = 0x10;
constexpr uint32_t DPESC_TIMEDOUT = 0x01;  // flag handed to the session callback

// Send and receive flags.
constexpr uint32_t DPSEND_HIGHPRIORITY = 0x08;
constexpr uint32_t DPRECEIVE_ALL = 0x01;
constexpr uint32_t DPRECEIVE_TOPLAYER = 0x02;

// Capability flags.
constexpr uint32_t DPCAPS_ISHOST = 0x02;
constexpr uint32_t DPPLAYERCAPS_LOCAL = 0x800;

// System message types (first 32-bit word of a message from DPID_SYSMSG).
constexpr uint32_t DPSYS_CREATEPLAYERORGROUP = 0x0003;
constexpr uint32_t DPSYS_DESTROYPLAYERORGROUP = 0x0005;
constexpr uint32_t DPSYS_SESSIONLOST = 0x0031;
// A session-lost message may carry a second word, the reason: 0 the host left or could not be
// reached; any other, the host dropped this machine: DPSESSIONLOST_DROPPED it had gone silent
// (stopped), DPSESSIONLOST_FLOODED it sent far more than a game does, DPSESSIONLOST_SLOWREADER it
// did not read what the host sent (values below 0x100 are the host's word, one this version does
// not know shows as 0xFF), DPSESSIONLOST_CLOSED the host closed this machine's connection without
// a word and still holds the session.
constexpr uint32_t DPSESSIONLOST_DROPPED = 1;
constexpr uint32_t DPSESSIONLOST_FLOODED = 2;
constexpr uint32_t DPSESSIONLOST_SLOWREADER = 3;
constexpr uint32_t DPSESSIONLOST_CLOSED = 0x100;
constexpr uint32_t DPSYS_HOST = 0x0101;
// Player create and destroy messages: type, player kind (1 = player), player id (12 bytes).
constexpr uint32_t DPPLAYERTYPE_PLAYER = 1;

// Session description (field order of the classic 80-byte layout; pointers are native words).
struct DPSESSIONDESC2 {
  uint32_t dwSize;
  uint32_t dwFlags;
  DpGuid guidInstance;
  DpGuid guidApplication;
  uint32_t dwMaxPlayers;
  uint32_t dwCurrentPlayers;
  const char* lpszSessionName;
  const char* lpszPassword;
  uintptr_t dwReserved1;
  uintptr_t dwReserved2;
  uintptr_t dwUser1;
  uintptr_t dwUser2;
  uintptr_t dwUser3;
  uintptr_t dwUser4;
};

struct DPNAME {
  uint32_t dwSize;
  uint32_t dwFlags;
  const char* lpszShortName;
  const char* lpszLongName;
};

struct DPCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwMaxBufferSize;
  uint32_t dwMaxQueueSize;
  uint32_t dwMaxPlayers;
  uint32_t dwHundredBaud;
  uint32_t dwLatency;
  uint32_t dwMaxLocalPlayers;
  uint32_t dwHeaderLength;
  uint32_t dwTimeout;
};

// Bounds of the TCP/IP provider (the fake uses the same).
constexpr uint32_t kDpMaxMessage = 8192;     // largest message Send accepts
constexpr uint32_t kDpMaxSessionName = 199;  // bytes, without the terminator
constexpr uint32_t kDpMaxPlayerName = 79;
constexpr uint32_t kDpMaxPlayers = 64;       // hard ceiling of any session's player limit
constexpr uint32_t kDpEnumTimeoutMs = 1000;  // default session enumeration time-out

// Return false to stop. Provider callback: id, name. Session callback: the session (null on a
// time-out), in/out time-out, flags (DPESC_TIMEDOUT). Player callback: id, kind, name, flags.
using DpEnumProvidersCallback = bool (*)(const DpGuid* provider, const char* name, void* context);
using DpEnumSessionsCallback = bool (*)(const DPSESSIONDESC2* session, uint32_t* timeoutMs,
                                        uint32_t flags, void* context);
using DpEnumPlayersCallback = bool (*)(DPID id, uint32_t playerType, const DPNAME* name,
                                       uint32_t flags, void* context);

// One session object: at most one session open at a time. Release() ends the object (it closes
// any open session first, with its sockets).
class DirectPlay {
 public:
  virtual ~DirectPlay() = default;
  virtual void Release() = 0;
  virtual DpResult EnumSessions(const DPSESSIONDESC2* filter, uint32_t timeoutMs,
                                DpEnumSessionsCallback callback, void* context, uint32_t flags) = 0;
  virtual DpResult Open(const DPSESSIONDESC2* desc, uint32_t flags) = 0;
  virtual DpResult Close() = 0;
  virtual DpResult CreatePlayer(DPID* id, const DPNAME* name, void* event, const void* data,
                                uint32_t dataSize, uint32_t flags) = 0;
  virtual DpResult DestroyPlayer(DPID id) = 0;
  virtual DpResult EnumPlayers(const DpGuid* instance, DpEnumPlayersCallback callback,
                               void* context, uint32_t flags) = 0;
  virtual DpResult GetCaps(DPCAPS* caps, uint32_t flags) = 0;
  virtual DpResult GetPlayerCaps(DPID id, DPCAPS* caps, uint32_t flags) = 0;
  virtual DpResult Send(DPID from, DPID to, uint32_t flags, const void* data, uint32_t size) = 0;
  // Takes the oldest matching message of the next sender in turn (each sender's messages keep
  // their order; a bounded number wait per sender). A message larger than *size reports
  // DPERR_BUFFERTOOSMALL with its size in *size and its sender and receiver, and is dropped so it
  // cannot block the queue. *from is left alone when nothing is taken.
  virtual DpResult Receive(DPID* from, DPID* to, uint32_t flags, void* data, uint32_t* size) = 0;
};

// The service providers: TCP/IP, or only the fake while one is installed (fake.h).
DpResult DirectPlayEnumerate(DpEnumProvidersCallback callback, void* context);
// A session object for a provider; DPERR_UNAVAILABLE for an unknown provider.
DpResult DirectPlayCreate(const DpGuid* provider, DirectPlay** out);

extern const DpGuid DPSPGUID_TCPIP;
