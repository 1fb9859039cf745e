// State the transport and its connection dialog share.
#pragma once
#include <cstdint>

#include "engine/net/net.h"

// Players seen by the last enumeration.
struct NetSeenPlayers {
  uint32_t count;
  DPID ids[NET_MAX_PLAYERS];
  char names[NET_MAX_PLAYERS][80];
  uint32_t flags[NET_MAX_PLAYERS];
};

extern DirectPlay* netObject;          // null when none
extern DPSESSIONDESC2 netSessionDesc;  // the description of the last open
extern NetSeenPlayers netSeen;
extern uint32_t netBusy;  // set while the dialog searches

const DpGuid& netAppGuid();
// Destroys the local player, closes and releases the session object when netMode is 3 or 4;
// netMode := 0 in every case.
void netLeaveSession();
