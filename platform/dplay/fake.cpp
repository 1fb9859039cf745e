/*
 * Stands in for a DirectPlay provider by answering session calls from the plain tables of a
 * FakeNetwork the caller supplies. Calls read what the test put there (sessions, players, inbox)
 * and write back what the program did (counters, the last open, sent messages, local players), so
 * no socket is involved. A session object itself keeps only its network pointer and two flags,
 * open and host. CreatePlayer needs an Open that succeeded, and Send needs a sender among the
 * local players, where CreatePlayer puts them. Forced results cut in before the normal work.
 */
#include "platform/dplay/fake.h"

#include <algorithm>
#include <cstring>

const DpGuid DPSPGUID_FAKE = {{0x51, 0x58, 0x46, 0x41, 0x4b, 0x45, 0x00, 0x01, 0x8a, 0x11, 0x3c,
                               0x5e, 0x70, 0x21, 0x9d, 0x02}};

namespace {

// Borrowed, not owned; null while nothing is installed. Session objects keep the pointer given to
// dpFakeCreate, so swapping this one does not redirect those already made.
FakeNetwork* g_net = nullptr;

class FakePlay final : public DirectPlay {
 public:
  explicit FakePlay(FakeNetwork* net) : net_(net) { ++net_->created; }
  // The network must outlive the object, since the count goes there. Counting comes before the
  // delete because net_ is gone afterwards.
  void Release() override {
    ++net_->released;
    delete this;
  }

  DpResult EnumSessions(const DPSESSIONDESC2* filter, uint32_t timeoutMs,
                        DpEnumSessionsCallback callback, void* context, uint32_t) override {
    if (!filter || !callback) return DPERR_INVALIDPARAMS;
    ++net_->enumSessionCalls;
    // Works on a copy so that a callback may change the network's sessions without breaking the
    // loop. The name handed out points into this copy, so it holds only until EnumSessions
    // returns.
    std::vector<FakeSession> copy = net_->sessions;
    for (const FakeSession& s : copy) {
      if (!(s.application == filter->guidApplication)) continue;
      DPSESSIONDESC2 d{};
      d.dwSize = 80;
      d.guidInstance = s.instance;
      d.guidApplication = s.application;
      d.dwMaxPlayers = s.maxPlayers;
      d.dwCurrentPlayers = s.currentPlayers;
      d.lpszSessionName = s.name.c_str();
      uint32_t t = timeoutMs;
      if (!callback(&d, &t, 0, context)) return DP_OK;
    }
    uint32_t t = timeoutMs;
    callback(nullptr, &t, DPESC_TIMEDOUT, context);  // the fake never restarts
    return DP_OK;
  }

  DpResult Open(const DPSESSIONDESC2* desc, uint32_t flags) override {
    if (!desc) return DPERR_INVALIDPARAMS;
    // Counted and recorded ahead of the forced result, so a test can inspect refused opens too.
    ++net_->opens;
    net_->lastOpenFlags = flags;
    net_->lastOpen = *desc;
    net_->lastOpenName = desc->lpszSessionName ? desc->lpszSessionName : "";
    // The caller's string may not outlive the call; lastOpenName keeps the text instead.
    net_->lastOpen.lpszSessionName = nullptr;
    if (net_->openResult != DP_OK) return net_->openResult;
    open_ = true;
    host_ = (flags & DPOPEN_CREATE) != 0;
    return DP_OK;
  }
  DpResult Close() override {
    ++net_->closes;
    open_ = false;
    return DP_OK;
  }
  DpResult CreatePlayer(DPID* id, const DPNAME* name, void*, const void*, uint32_t,
                        uint32_t) override {
    if (!id) return DPERR_INVALIDPARAMS;
    if (net_->createPlayerResult != DP_OK) return net_->createPlayerResult;
    if (!open_) return DPERR_NOCONNECTION;
    (void)name;
    *id = net_->nextLocalId++;
    // Ids count up from nextLocalId and are not reused after DestroyPlayer: 0x7000, then 0x7001.
    // Being listed here is what makes Send, Receive and DestroyPlayer accept the id.
    net_->localPlayers.push_back(*id);
    return DP_OK;
  }
  DpResult DestroyPlayer(DPID id) override {
    auto& l = net_->localPlayers;
    auto it = std::find(l.begin(), l.end(), id);
    if (it == l.end()) return DPERR_INVALIDPLAYER;
    l.erase(it);
    net_->destroyedPlayers.push_back(id);
    return DP_OK;
  }
  DpResult EnumPlayers(const DpGuid*, DpEnumPlayersCallback callback, void* context,
                       uint32_t flags) override {
    if (!callback) return DPERR_INVALIDPARAMS;
    if (net_->enumPlayersResult != DP_OK) return net_->enumPlayersResult;
    std::vector<FakePlayer> copy = net_->players;
    for (const FakePlayer& p : copy) {
      DPNAME n{};
      n.dwSize = sizeof n;
      n.lpszShortName = p.name.c_str();
      if (!callback(p.id, DPPLAYERTYPE_PLAYER, &n, 0, context)) break;
    }
    if (!(flags & DPENUMPLAYERS_REMOTE)) {
      std::vector<DPID> local = net_->localPlayers;
      for (DPID id : local) {
        DPNAME n{};
        n.dwSize = sizeof n;
        n.lpszShortName = "";
        if (!callback(id, DPPLAYERTYPE_PLAYER, &n, 0, context)) break;
      }
    }
    return DP_OK;
  }
  DpResult GetCaps(DPCAPS* caps, uint32_t) override {
    if (!caps) return DPERR_INVALIDPARAMS;
    if (net_->capsResult != DP_OK) return net_->capsResult;
    *caps = DPCAPS{};
    caps->dwSize = sizeof *caps;
    caps->dwFlags = host_ ? DPCAPS_ISHOST : 0;
    caps->dwMaxBufferSize = kDpMaxMessage;
    caps->dwMaxPlayers = 23;
    caps->dwHundredBaud = 100000;
    caps->dwLatency = 1;
    caps->dwTimeout = 10000;
    return DP_OK;
  }
  DpResult GetPlayerCaps(DPID id, DPCAPS* caps, uint32_t flags) override {
    if (!caps) return DPERR_INVALIDPARAMS;
    for (const FakePlayer& p : net_->players) {
      if (p.id != id) continue;
      GetCaps(caps, flags);
      caps->dwFlags = p.host ? DPCAPS_ISHOST : 0;
      caps->dwLatency = p.latency;
      return DP_OK;
    }
    return DPERR_INVALIDPLAYER;
  }
  DpResult Send(DPID from, DPID to, uint32_t, const void* data, uint32_t size) override {
    if (net_->sendResult != DP_OK) return net_->sendResult;
    if (!data || size == 0) return DPERR_INVALIDPARAMS;
    if (size > kDpMaxMessage) return DPERR_SENDTOOBIG;
    const auto& l = net_->localPlayers;
    if (std::find(l.begin(), l.end(), from) == l.end()) return DPERR_INVALIDPLAYER;
    FakeMessage m;
    m.from = from;
    m.to = to;
    m.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    net_->sent.push_back(std::move(m));
    return DP_OK;
  }
  DpResult Receive(DPID* from, DPID* to, uint32_t flags, void* data, uint32_t* size) override {
    // One-shot: the stored result is cleared before it is returned, so the next call reads the
    // inbox again.
    if (net_->receiveResult != DP_OK) {
      DpResult r = net_->receiveResult;
      net_->receiveResult = DP_OK;
      return r;
    }
    if (!size || (*size > 0 && !data)) return DPERR_INVALIDPARAMS;
    bool toPlayer = (flags & DPRECEIVE_TOPLAYER) && !(flags & DPRECEIVE_ALL);
    if (toPlayer) {
      const auto& l = net_->localPlayers;
      if (!to || std::find(l.begin(), l.end(), *to) == l.end()) return DPERR_INVALIDPLAYER;
    }
    for (auto it = net_->inbox.begin(); it != net_->inbox.end(); ++it) {
      // A message addressed to 0 suits any local player. With *to at 0x7000, one for 0x7001 is
      // passed over and stays queued, while one for 0 or 0x7000 is taken.
      if (toPlayer && it->to != 0 && it->to != *to) continue;
      uint32_t n = static_cast<uint32_t>(it->bytes.size());
      if (from) *from = it->from;
      // For a message to 0 the caller's *to stays as it was, so a read for one player still names
      // that player.
      if (to && it->to != 0) *to = it->to;
      if (n > *size) {
        *size = n;
        net_->inbox.erase(it);
        return DPERR_BUFFERTOOSMALL;
      }
      if (n) std::memcpy(data, it->bytes.data(), n);
      *size = n;
      net_->inbox.erase(it);
      return DP_OK;
    }
    return DPERR_NOMESSAGES;
  }

 private:
  FakeNetwork* net_;
  bool open_ = false;
  bool host_ = false;
};

}  // namespace

void dpFakeInstall(FakeNetwork* net) { g_net = net; }
FakeNetwork* dpFakeInstalled() { return g_net; }
DirectPlay* dpFakeCreate(FakeNetwork* net) { return new FakePlay(net); }
