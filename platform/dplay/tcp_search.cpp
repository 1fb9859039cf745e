// The session search: a connection to each host that asks for its session, read as every other
// connection is; and the same question, asked of the host a member lost, whether it still holds
// the session.
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/dplay/tcp_internal.h"
#include "platform/dplay/wire.h"

namespace dptcp {

namespace {

// A search that finds nothing is said once, not at every retry, until one finds a session.
std::string g_saidNotFound;

}  // namespace

void TcpPlay::searchFrame(Conn& c, const dpwire::FrameView& f) {
  c.dead = true;  // one answer per connection
  dpwire::EnumReply r;
  if (f.kind == dpwire::ENUM_REPLY && dpwire::decode(f.payload, f.size, r)) answers_.push_back(Answer{&c, std::move(r)});
}

DpResult TcpPlay::EnumSessions(const DPSESSIONDESC2* filter, uint32_t timeoutMs, DpEnumSessionsCallback callback,
                               void* context, uint32_t flags) {
  if (!filter || !callback) return DPERR_INVALIDPARAMS;
  if (timeoutMs == 0) timeoutMs = kDpEnumTimeoutMs;
  for (;;) {
    found_.clear();
    answers_.clear();
    std::vector<std::unique_ptr<Conn>> asking;
    const std::vector<Address> hosts = hostList();
    for (const Address& a : hosts) {
      std::unique_ptr<Conn> c = dial(a);
      if (!c) continue;
      c->role = Role::SEARCHING;
      dpwire::EnumRequest rq;
      rq.application = filter->guidApplication;
      c->out.push(dpwire::encode(rq));
      asking.push_back(std::move(c));
    }
    const uint64_t deadline = realNowMs() + timeoutMs;
    bool stop = false;
    while (!stop && realNowMs() < deadline) {
      bool any = false;
      for (auto& c : asking) {
        service(*c);
        any = any || !c->dead;
      }
      for (size_t i = 0; i < answers_.size() && !stop; ++i) {
        const dpwire::EnumReply& r = answers_[i].reply;
        if (!(r.application == filter->guidApplication)) continue;
        if ((flags & DPENUMSESSIONS_AVAILABLE) && r.currentPlayers >= r.maxPlayers) continue;
        bool seen = false;
        for (const FoundSession& fs : found_) seen = seen || fs.instance == r.instance;
        if (seen) continue;  // the same host under two names
        found_.push_back(FoundSession{r.instance, r.application, answers_[i].from->where});
        DPSESSIONDESC2 d{};
        d.dwSize = 80;
        d.dwFlags = r.flags;
        d.guidInstance = r.instance;
        d.guidApplication = r.application;
        d.dwMaxPlayers = r.maxPlayers;
        d.dwCurrentPlayers = r.currentPlayers;
        d.lpszSessionName = r.name.c_str();
        uint32_t t = timeoutMs;
        if (!callback(&d, &t, 0, context)) stop = true;
      }
      answers_.clear();
      if (!any || stop) break;
      pump();
      pumpOthers(this);
      ::poll(nullptr, 0, 2);
    }
    if (!found_.empty()) {
      g_saidNotFound.clear();
    } else {
      std::string where;
      for (const Address& a : hosts) where += (where.empty() ? "" : ", ") + addressText(a);
      if (where.empty()) where = "no address (--net-hosts)";
      if (where != g_saidNotFound) {
        std::fprintf(stderr, "dplay: no session found at %s\n", where.c_str());
        std::fflush(stderr);
        g_saidNotFound = where;
      }
    }
    if (stop) return DP_OK;
    uint32_t t = timeoutMs;
    if (!callback(nullptr, &t, DPESC_TIMEDOUT, context)) return DP_OK;
    timeoutMs = t ? t : kDpEnumTimeoutMs;
  }
}

// A host that closed this member's connection without a farewell may have dropped it (a farewell
// that waits behind what a slow reader has not read cannot arrive) or may be gone: one that still
// answers for the session is there. Asked while this object's own pump runs, so it services only
// its own connection and lets the other objects of the process run.
bool TcpPlay::stillHosting(const Address& where) {
  std::unique_ptr<Conn> c = dial(where);
  if (!c) return false;
  c->role = Role::SEARCHING;
  dpwire::EnumRequest rq;
  rq.application = application_;
  c->out.push(dpwire::encode(rq));
  answers_.clear();
  const uint64_t deadline = realNowMs() + kDpAskHostMs;
  while (!c->dead && realNowMs() < deadline) {
    service(*c);
    if (c->dead) break;
    pumpOthers(this);
    ::poll(nullptr, 0, 2);
  }
  bool hosting = false;
  for (const Answer& a : answers_) hosting = hosting || (a.from == c.get() && a.reply.instance == instance_);
  answers_.clear();
  return hosting;
}

}  // namespace dptcp
