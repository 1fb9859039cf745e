/*
 * Runs the network connection dialog and carries out its choices: hosting, searching for or
 * joining a DirectPlay session. netDialog clears the network state, picks a dialog host and runs
 * netDialogProc on it; the procedure answers the messages and leaves the outcome in netMode and
 * netObject. List items carry heap blocks holding provider or session GUIDs, which hosting,
 * searching and joining read back through the current selection. NetDialogModel keeps the controls
 * in memory and feeds the procedure from run until end is called.
 */
#include "engine/net/dialog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/net/net.h"
#include "engine/net/net_local.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"

const char* const netDialogCaption = "Vantrel network game";
const char* const netDialogFont = "MS Sans Serif";
const int netDialogFontSize = 8, netDialogWidth = 329, netDialogHeight = 194;

// An id of -1 marks the picture, labels and frames, which no command refers to. An ampersand
// precedes the access key, as in Windows resources.
const NetDialogItem netDialogItems[] = {
    {-1, "static bitmap", "114", 7, 7, 313, 57},
    {-1, "group box", "Network Data", 7, 67, 246, 31},
    {-1, "static", "Type of Connection", 14, 81, 66, 8},
    {NETDLG_PROVIDERS, "drop-down list, sorted", "", 81, 79, 166, 90},
    {NETDLG_EXIT, "default push button", "E&xit", 258, 76, 55, 23},
    {-1, "group box", "Host a network game", 7, 102, 314, 37},
    {-1, "static", "Session name", 26, 119, 48, 8},
    {NETDLG_SESSION_NAME, "edit", "", 81, 117, 170, 14},
    {NETDLG_START, "push button", "&Start", 258, 117, 55, 15},
    {-1, "group box", "Join a network game", 7, 143, 314, 41},
    {NETDLG_SEARCH, "push button", "S&earch", 18, 161, 50, 15},
    {NETDLG_SESSIONS, "drop-down list, sorted", "", 81, 161, 167, 90},
    {NETDLG_JOIN, "push button", "&Join", 258, 160, 55, 15},
};
const int netDialogItemCount = static_cast<int>(sizeof netDialogItems / sizeof netDialogItems[0]);

// The first match wins, so -1, which several items share, gives the bitmap's text.
const char* netDialogText(int id) {
  for (const NetDialogItem& i : netDialogItems)
    if (i.id == id) return i.text;
  return nullptr;
}

namespace {

NetDialogHost* g_host = nullptr;
int g_liveBlocks = 0;

// The lists' item data: small zeroed blocks, counted so that a leak shows in tests.
void* blockAlloc(size_t size) {
  void* p = std::calloc(1, size);
  if (p) ++g_liveBlocks;
  return p;
}
void blockFree(void* p) {
  if (!p) return;
  std::free(p);
  --g_liveBlocks;
}

void netEnableControl(NetDialogHost* h, int control, bool on) { h->enable(control, on); }

// The list is sorted, so a new item can land anywhere: its data must be attached with the index
// listAdd returned, before another insert shifts it. A null provider leaves the block zeroed.
// Returning true asks for the next provider.
bool netProviderCallback(const DpGuid* provider, const char* name, void* context) {
  auto* h = static_cast<NetDialogHost*>(context);
  int index = h->listAdd(NETDLG_PROVIDERS, name ? name : "");
  void* block = blockAlloc(32);
  if (block && provider) std::memcpy(block, provider->b, 16);
  h->listSetData(NETDLG_PROVIDERS, index, block);
  return true;
}

void netListProviders(NetDialogHost* h) { DirectPlayEnumerate(netProviderCallback, h); }

// The items stay in the list, but their data becomes null, so that a second pass, such as the
// destroy message after a failed search, frees nothing twice.
void freeList(NetDialogHost* h, int control) {
  for (int i = 0; i < h->listCount(control); ++i) {
    blockFree(h->listGetData(control, i));
    h->listSetData(control, i, nullptr);
  }
}

void netFreeLists(NetDialogHost* h) {
  freeList(h, NETDLG_PROVIDERS);
  freeList(h, NETDLG_SESSIONS);
}

// The result points into the item's own block and is valid only until the provider list is freed.
// It is null when nothing is selected.
const DpGuid* selectedProvider(NetDialogHost* h) {
  int sel = h->listSelection(NETDLG_PROVIDERS);
  if (sel < 0) return nullptr;
  return static_cast<const DpGuid*>(h->listGetData(NETDLG_PROVIDERS, sel));
}

// DirectPlay reports the end of the waiting time through the flag with no session to read, so the
// flag is tested first and false ends the enumeration. For a real session the instance GUID is
// kept, because netJoin needs it to open that session.
bool netSessionCallback(const DPSESSIONDESC2* session, uint32_t*, uint32_t flags, void* context) {
  if (flags & DPESC_TIMEDOUT) return false;
  if (!session) return true;
  auto* h = static_cast<NetDialogHost*>(context);
  int index = h->listAdd(NETDLG_SESSIONS, session->lpszSessionName ? session->lpszSessionName : "");
  void* block = blockAlloc(16);
  if (block) std::memcpy(block, session->guidInstance.b, 16);
  h->listSetData(NETDLG_SESSIONS, index, block);
  return true;
}

void netFindSessions(NetDialogHost* h) {
  const DpGuid* provider = selectedProvider(h);
  if (!provider) return;
  DpResult created = netCreate(provider, &netObject);
  // The blocks of the previous search go with their items; a failed create leaves no stale
  // sessions behind to join.
  freeList(h, NETDLG_SESSIONS);
  h->listReset(NETDLG_SESSIONS);
  if (created != DP_OK) return;
  DPSESSIONDESC2 filter{};
  filter.dwSize = 80;
  // The application GUID restricts the answers to sessions of this game, and the AVAILABLE flag
  // below to those that still accept players.
  filter.guidApplication = netAppGuid();
  netObject->EnumSessions(&filter, 0, netSessionCallback, h, DPENUMSESSIONS_AVAILABLE);
}

// Needs a session already open on netObject, so hosting and joining both call it after Open. The
// local player's id is stored only on success.
bool createLocalPlayer() {
  DPNAME name{};
  name.dwSize = sizeof name;
  name.lpszShortName = "";
  DPID id = 0;
  if (netObject->CreatePlayer(&id, &name, nullptr, nullptr, 0, 0) != DP_OK) return false;
  netPlayerTable.localPlayer = id;
  return true;
}

// A failed host or join leaves netMode 0, so that the caller goes back instead of waiting for a
// session that does not exist.
void netHost(NetDialogHost* h) {
  const DpGuid* provider = selectedProvider(h);
  if (!provider) {
    netMode = NET_MODE_NONE;
    return;
  }
  if (netCreate(provider, &netObject) != DP_OK) {
    netMode = NET_MODE_NONE;
    return;
  }
  // netSessionDesc keeps a pointer to this buffer after netHost returns, so it must not live on
  // the stack. Hosting again overwrites the name.
  static char name[NET_SESSION_NAME_BYTES];
  std::memset(name, 0, sizeof name);
  h->getText(NETDLG_SESSION_NAME, name, NET_SESSION_NAME_BYTES);
  netSessionDesc = DPSESSIONDESC2{};
  netSessionDesc.dwSize = 80;
  // With these flags DirectPlay passes the session to another player when the host leaves, and
  // notices players whose connection has dropped.
  netSessionDesc.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
  netSessionDesc.guidApplication = netAppGuid();
  netSessionDesc.dwMaxPlayers = NET_MAX_PLAYERS;
  netSessionDesc.lpszSessionName = name;
  if (netObject->Open(&netSessionDesc, DPOPEN_CREATE) != DP_OK) {
    // The provider says why on standard error (the port in use, say).
    logPrintf("Network: could not host a session\n");
    netObject->Release();
    netObject = nullptr;
    netMode = NET_MODE_NONE;
    return;
  }
  if (!createLocalPlayer()) {
    logPrintf("Network: could not host a session\n");
    // The session is open by now and has to be closed before the object is released; after the
    // failed Open above, releasing was enough.
    netObject->Close();
    netObject->Release();
    netObject = nullptr;
    netMode = NET_MODE_NONE;
  }
}

void netJoin(NetDialogHost* h) {
  int sel = h->listSelection(NETDLG_SESSIONS);
  const void* instance = sel < 0 ? nullptr : h->listGetData(NETDLG_SESSIONS, sel);
  // Joining reuses the netObject that the search created, so without a search or a selected
  // session there is nothing to open.
  if (!instance || !netObject) {
    netMode = NET_MODE_NONE;
    return;
  }
  netSessionDesc = DPSESSIONDESC2{};
  netSessionDesc.dwSize = 80;
  std::memcpy(netSessionDesc.guidInstance.b, instance, 16);
  if (netObject->Open(&netSessionDesc, DPOPEN_JOIN) != DP_OK) {
    logPrintf("Network: could not join the session\n");
    netMode = NET_MODE_NONE;
    return;
  }
  if (!createLocalPlayer()) {
    logPrintf("Network: could not join the session\n");
    netObject->Close();
    netMode = NET_MODE_NONE;
  }
}

void netDialogClose() { netLeaveSession(); }

// A session's frames keep time with the other machines: they follow the real clock, whatever the
// program ran on (a headless run's virtual clock races ahead of every other machine's, and the
// host takes its car states for a flood). A program that started no window system keeps its own
// time.
void followRealClockInSession() {
  // netMode is final only after the dialog has run, so netDialog calls this last; a cancelled or
  // failed dialog leaves the clock as it was.
  if (netMode != NET_MODE_HOST && netMode != NET_MODE_CLIENT) return;
  if (!win32StartedHeadless() || !win32ClockIsVirtual()) return;
  win32FollowRealClock();
  logPrintf("Network: the session runs on the real clock\n");
}

}  // namespace

intptr_t netDialogProc(NetDialogHost* h, unsigned message, uintptr_t wparam) {
  switch (message) {
    case NETDLG_INIT:
      netListProviders(h);
      h->listSelect(NETDLG_PROVIDERS, 0);
      netEnableControl(h, NETDLG_JOIN, false);
      netEnableControl(h, NETDLG_START, true);
      netEnableControl(h, NETDLG_EXIT, true);
      return 1;
    case NETDLG_COMMAND:
      // netBusy is 1 while netFindSessions runs. A command let through at that point could start a
      // second search and reset the session list while the first is still filling it.
      if (netBusy) return 0;
      // The control id is in the low 16 bits, as in a WM_COMMAND message.
      switch (wparam & 0xFFFF) {
        case NETDLG_EXIT:
          if (netMode != NET_MODE_NONE) netDialogClose();
          netMode = NET_MODE_CANCELLED;
          h->end(1);
          return 1;
        case NETDLG_START:
          if (netMode != NET_MODE_NONE) netDialogClose();
          // The mode is set before netHost because netHost puts it back to NET_MODE_NONE on
          // failure; set afterwards, it would hide that failure. The join case keeps the same
          // order.
          netMode = NET_MODE_HOST;
          netHost(h);
          h->end(1);
          return 1;
        case NETDLG_SEARCH:
          // The previous session is left first, since netFindSessions creates a new netObject.
          netDialogClose();
          netMode = NET_MODE_SEARCHING;
          netEnableControl(h, NETDLG_EXIT, false);
          netEnableControl(h, NETDLG_SEARCH, false);
          netEnableControl(h, NETDLG_START, false);
          netEnableControl(h, NETDLG_JOIN, false);
          netBusy = 1;
          netFindSessions(h);
          netBusy = 0;
          netEnableControl(h, NETDLG_EXIT, true);
          netEnableControl(h, NETDLG_SEARCH, true);
          netEnableControl(h, NETDLG_START, true);
          // Join becomes available only when the search found something. On an empty list,
          // NetDialogModel turns the selection of item 0 into -1.
          netEnableControl(h, NETDLG_JOIN, h->listCount(NETDLG_SESSIONS) >= 1);
          h->listSelect(NETDLG_SESSIONS, 0);
          return 1;
        case NETDLG_JOIN:
          // Without a preceding search there is no session to join; the command counts as handled
          // and the dialog stays open.
          if (netMode != NET_MODE_SEARCHING) return 1;
          netMode = NET_MODE_CLIENT;
          netJoin(h);
          h->end(1);
          return 1;
        default:
          return 0;
      }
    case NETDLG_DESTROY:
      // While a search is running it still uses the lists, so their blocks are left alone.
      if (!netBusy) netFreeLists(h);
      return 0;
    default:
      return 0;
  }
}

void netSetDialogHost(NetDialogHost* host) { g_host = host; }
int netDialogLiveBlocks() { return g_liveBlocks; }

OptionList netDialogOptions() {
  return {{"net-dialog", "host:NAME|join[:N]|exit", "answers the network connection dialog without a terminal"}};
}

int netDialog() {
  // Clears what an earlier dialog or session left, so that the state after the run reflects this
  // dialog alone.
  netPlayerTable = NetPlayerTable{};
  netSeen = NetSeenPlayers{};
  netMode = NET_MODE_NONE;
  netSessionLostReason = 0;
  // An installed host comes first, then the net-dialog option, then the console if both standard
  // input and output are terminals.
  if (g_host) {
    g_host->run(netDialogProc);
    followRealClockInSession();
    return 1;
  }
  const char* script = optionValue("net-dialog");
  if (script && *script) {
    NetScriptedDialog d(script);
    d.run(netDialogProc);
  } else if (isatty(0) && isatty(1)) {
    NetConsoleDialog d(stdin, stdout);
    d.run(netDialogProc);
  } else {
    // With neither a script nor a terminal nobody can answer, so the dialog is given the exit
    // script instead of waiting for input.
    NetScriptedDialog d("exit");
    d.run(netDialogProc);
  }
  followRealClockInSession();
  return 1;
}

// ---- NetDialogModel ----

NetDialogModel::Control& NetDialogModel::control(int id) {
  // Creates a control on first use, so writers need no setup. Readers go through find, which adds
  // nothing and lets them fall back to a default.
  for (Control& c : controls_)
    if (c.id == id) return c;
  controls_.push_back(Control{});
  controls_.back().id = id;
  return controls_.back();
}

const NetDialogModel::Control* NetDialogModel::find(int id) const {
  for (const Control& c : controls_)
    if (c.id == id) return &c;
  return nullptr;
}

int NetDialogModel::listAdd(int id, const char* text) {
  Control& c = control(id);
  std::string t = text ? text : "";
  // Sorted like a sorted combo box: case-insensitive, a new item after its equals.
  auto less = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  };
  // upper_bound gives the place after equal texts: adding "beta" to Alpha, Beta, Gamma returns
  // index 2.
  auto at = std::upper_bound(c.items.begin(), c.items.end(), t,
                             [&](const std::string& v, const Item& i) { return less(v, i.text); });
  int index = static_cast<int>(at - c.items.begin());
  c.items.insert(at, Item{t, nullptr});
  // An insert at or before the selected item pushes it down, so the selection follows: 1 becomes 2
  // after an insert at 0. No selection, -1, is below every index and stays.
  if (c.selection >= index) ++c.selection;
  return index;
}

void NetDialogModel::listSetData(int id, int index, void* data) {
  Control& c = control(id);
  if (index >= 0 && index < static_cast<int>(c.items.size())) c.items[index].data = data;
}

void* NetDialogModel::listGetData(int id, int index) {
  const Control* c = find(id);
  if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return nullptr;
  return c->items[index].data;
}

int NetDialogModel::listSelection(int id) {
  const Control* c = find(id);
  return c ? c->selection : -1;
}

void NetDialogModel::listSelect(int id, int index) {
  Control& c = control(id);
  // An index outside the list clears the selection.
  c.selection = (index >= 0 && index < static_cast<int>(c.items.size())) ? index : -1;
}

void NetDialogModel::listReset(int id) {
  Control& c = control(id);
  c.items.clear();
  c.selection = -1;
}

int NetDialogModel::listCount(int id) {
  const Control* c = find(id);
  return c ? static_cast<int>(c->items.size()) : 0;
}

void NetDialogModel::enable(int id, bool on) { control(id).enabled = on; }

bool NetDialogModel::enabled(int id) const {
  const Control* c = find(id);
  // A control nobody has touched yet counts as enabled, so it can be pressed before anything has
  // set its state.
  return !c || c->enabled;
}

int NetDialogModel::getText(int id, char* out, int room) {
  if (!out || room <= 0) return 0;
  const Control* c = find(id);
  std::string t = c ? c->text : "";
  // One byte is kept for the terminator: ten characters into a room of 8 copy 7 and put the zero
  // at out[7]. The result is the length copied.
  int n = std::min(static_cast<int>(t.size()), room - 1);
  std::memcpy(out, t.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

void NetDialogModel::setText(int id, const std::string& text) { control(id).text = text; }

std::string NetDialogModel::itemText(int id, int index) const {
  const Control* c = find(id);
  if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[index].text;
}

// Only records the result; run leaves its loop once the current command has returned.
void NetDialogModel::end(intptr_t result) {
  ended_ = true;
  result_ = result;
}

// True means the command reached the procedure, not that the procedure acted on it. Outside run,
// proc_ is null and a press is refused.
bool NetDialogModel::press(int id) {
  if (ended_ || !enabled(id) || !proc_) return false;
  proc_(this, NETDLG_COMMAND, static_cast<uintptr_t>(id));
  return true;
}

intptr_t NetDialogModel::run(NetDialogProc proc) {
  proc_ = proc;
  ended_ = false;
  result_ = 0;
  proc(this, NETDLG_INIT, 0);
  while (!ended_) {
    if (drive()) continue;
    // When drive returns false, Exit is pressed in its place, which makes netDialogProc call end.
    // If Exit is disabled the press fails, and the break keeps the loop from spinning for ever.
    if (!press(NETDLG_EXIT)) break;
  }
  // Sent on both ways out of the loop, so the procedure can free the list blocks while the model
  // still holds them.
  proc(this, NETDLG_DESTROY, 0);
  proc_ = nullptr;
  return result_;
}
