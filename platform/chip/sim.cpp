// The VI3 simulator's core: the execution queue that the channels' FIFOs and push runs feed, the
// resource manager's binding, creation and deletion, notifications, and the bus accessors.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/chip/chip_local.h"
#include "platform/chip/zephapi.h"
#include "platform/win32/win32.h"

namespace chipsim {
namespace {

// Bounds on the record lists. Once a list is full, new records are dropped while the simulation
// goes on.
constexpr size_t kMaxStores = 1u << 20;
constexpr size_t kMaxAccesses = 1u << 20;
constexpr size_t kMaxFaults = 4096;
constexpr uint8_t kFailStatus = 1;

// Indexed by class number. A known class with a null handler still latches its method words; it
// just does nothing with them.
ChipClassHandler g_handlers[256] = {};
bool g_known[256] = {};

// Per-channel link index, rebuilt when the link generation moved.
struct LinkIndex {
  uint64_t generation = 0;
  // Raw pointers into the channel's objects, so an index may be used only while its generation
  // matches. Creating and deleting objects both advance linkGen for that reason.
  std::unordered_map<uint32_t, ChipObject*> producers;
  std::unordered_map<uint32_t, std::vector<LinkUse>> consumers;
};
LinkIndex g_links[kChipChannels];
// consumersOf returns a reference, so the empty answer needs something that outlives the call.
const std::vector<LinkUse> kNoUses;

void buildLinks(uint32_t channel) {
  LinkIndex& li = g_links[channel];
  Sim& s = sim();
  // Cheap when nothing changed. Otherwise the whole channel is indexed again, since one store can
  // move a link from any object to any other.
  if (li.generation == s.linkGen) return;
  li = LinkIndex{};
  li.generation = s.linkGen;
  for (auto& [h, o] : s.channels[channel].objects) {
    // The display object takes its picture in method 0x200; every other object outputs there.
    const bool display = o->cls == kChipClassDisplay;
    uint32_t firstInput = display ? kChipMethodOutput : kChipMethodFirstInput;
    // A connector keeps one producer but any number of consumers. Word 0 means no link and is left
    // out of both maps.
    if (!display && o->word(kChipMethodOutput)) li.producers[o->word(kChipMethodOutput)] = o.get();
    for (uint32_t m = firstInput; m < kChipMethodLinkEnd; m += 4)
      if (uint32_t c = o->word(m)) li.consumers[c].push_back({o.get(), m});
  }
}

void push(const Entry& e) {
  Sim& s = sim();
  // The ring's size is a power of two: positions wrap with a mask.
  if (s.count == s.ring.size()) {
    // Starts at 1024 entries and doubles. Entries are copied in queue order, oldest first, which
    // is why head can go back to 0.
    std::vector<Entry> bigger(s.ring.empty() ? 1024 : s.ring.size() * 2);
    for (size_t i = 0; i < s.count; ++i) bigger[i] = s.ring[(s.head + i) & (s.ring.size() - 1)];
    s.ring.swap(bigger);
    s.head = 0;
  }
  s.ring[(s.head + s.count) & (s.ring.size() - 1)] = e;
  ++s.count;
}

// The queue must not be empty: count is unsigned and would wrap. The callers test it first.
Entry pop() {
  Sim& s = sim();
  Entry e = s.ring[s.head];
  s.head = (s.head + 1) & (s.ring.size() - 1);
  --s.count;
  return e;
}

// Writes the outcome into the last two bytes of a 16-byte notifier: zeros for success, else the
// error code and the failure status. The other bytes are left as they were.
void notify(const ChipExec& ex, ChipObject& o, bool ok) {
  uint32_t ctx = o.word(kChipMethodNotifyContext);
  if (!ctx) {
    fault(ChipFaultKind::MissingLink, &ex, o.handle, kChipMethodNotify, 0, "notification without a notify context");
    return;
  }
  if (uint8_t* p = contextSpan(ex, ctx, 0, 16)) {
    p[14] = ok ? 0 : ex.errorCode;
    p[15] = ok ? 0 : kFailStatus;
  }
}

// Bindings hold raw pointers, so each subchannel that points at the object is cleared before the
// object is freed. An unknown handle is ignored here; classMethod reports it earlier.
void deleteObject(ChipChannel& ch, uint32_t handle) {
  auto it = ch.objects.find(handle);
  if (it == ch.objects.end()) return;
  for (auto& b : ch.bound)
    if (b == it->second.get()) b = nullptr;
  ch.objects.erase(it);
  ++sim().linkGen;
}

// An object already under this handle would be replaced and destroyed while bindings might still
// point at it, so callers check for duplicates first. `order` rises with each creation and later
// gives chipObjectHandles its sorting.
ChipObject* createObject(ChipChannel& ch, uint32_t index, uint32_t handle, uint32_t cls) {
  auto o = std::make_unique<ChipObject>();
  o->handle = handle;
  o->cls = cls;
  o->channel = index;
  o->order = ++sim().objectOrder;
  ChipObject* p = o.get();
  ch.objects[handle] = std::move(o);
  ++sim().linkGen;
  return p;
}

// Creation by name: the resource manager's four named objects.
bool createByName(ChipChannel& ch, ChipExec& ex, ChipObject& c, uint32_t handle) {
  // The three name words were latched on the class binding by earlier stores; the handle in the
  // create store comes last and sets this off.
  uint32_t len = c.word(kChipMethodNameLength);
  if (len == 0 || len > 64) {
    fault(ChipFaultKind::UnknownClass, &ex, c.cls, kChipMethodNameLength, len, "object name of a bad length");
    return false;
  }
  uint8_t* p = contextSpan(ex, c.word(kChipMethodNameContext), c.word(kChipMethodNameOffset), len);
  if (!p) return false;
  // The length comes from the driver and no terminator is expected. The match is exact, so "CON:"
  // needs a length of 4.
  std::string name(reinterpret_cast<const char*>(p), len);
  const ChipArena& a = chipArena();
  bool ok = (name == "CON:" && c.cls == kChipClassDisplay) || (name == "COLORMAP0" && c.cls == kChipClassColourMap) ||
            (name == "Ntsc" && c.cls == kChipClassVideoSource) ||
            (name == "LOCALVIDMEM:" && (c.cls == kChipClassDmaWrite || c.cls == kChipClassDmaRead)) ||
            (name == "NONLOCALVIDMEM:" && c.cls == kChipClassDmaRead);
  if (!ok) {
    fault(ChipFaultKind::UnknownClass, &ex, c.cls, kChipMethodCreate, handle,
          "no object \"" + name + "\" of class " + std::to_string(c.cls));
    return false;
  }
  if (ch.objects.count(handle)) {
    fault(ChipFaultKind::DuplicateHandle, &ex, handle, kChipMethodCreate, handle, "handle exists already");
    return false;
  }
  // Nothing is created until name, class and handle have all passed, so a failed creation leaves
  // the channel's objects unchanged.
  ChipObject* o = createObject(ch, ex.channel, handle, c.cls);
  if (name == "LOCALVIDMEM:") {
    o->dmaValid = a.vidMemBytes != 0;
    o->dmaBase = a.vidMemBase;
    // Limits are inclusive, hence the - 1: 0x400000 bytes give a limit of 0x3FFFFF.
    o->dmaLimit = a.vidMemBytes - 1;
  } else if (name == "NONLOCALVIDMEM:" && a.agpBytes) {
    // Without AGP memory the context exists but covers nothing.
    o->dmaValid = true;
    o->dmaBase = a.agpBase;
    o->dmaLimit = a.agpBytes - 1;
  }
  return true;
}

// Acts on create and delete. The name words need no case here, because `execute` has already
// latched them. Failures set ex.failed, which a notification then reports.
void classMethod(ChipChannel& ch, ChipExec& ex, ChipObject& c, uint32_t method, uint32_t value) {
  Sim& s = sim();
  if (method == kChipMethodCreate) {
    s.pushArmed = false;  // a set-up: the push engine waits for subchannel 7 again
    if (c.word(kChipMethodNameLength) || c.word(kChipMethodNameContext)) {
      ex.failed = !createByName(ch, ex, c, value);
      // Cleared whether the creation worked or not; otherwise the next plain create on this
      // binding would be taken for one by name.
      c.words[kChipMethodNameContext >> 2] = c.words[kChipMethodNameOffset >> 2] = c.words[kChipMethodNameLength >> 2] = 0;
      return;
    }
    // Handle 0 is refused because 0 in a link word means that there is no link.
    if (value == 0 || ch.objects.count(value)) {
      fault(ChipFaultKind::DuplicateHandle, &ex, value, method, value,
            value ? "handle exists already" : "handle 0");
      ex.failed = true;
      return;
    }
    createObject(ch, ex.channel, value, c.cls);
  } else if (method == kChipMethodDelete) {
    auto it = ch.objects.find(value);
    // Deleting needs the object's own class bound, so a handle mixed up with one of another class
    // is reported and the object stays.
    if (it == ch.objects.end() || it->second->cls != c.cls) {
      fault(ChipFaultKind::UnknownHandle, &ex, value, method, value,
            it == ch.objects.end() ? "delete of an unknown handle" : "delete under another class");
      ex.failed = true;
      return;
    }
    deleteObject(ch, value);
  }
}

void bind(ChipChannel& ch, ChipExec& ex, uint32_t value) {
  // Objects come first: if a driver creates one under a handle below 256, that handle binds the
  // object and not the class with the same number.
  auto it = ch.objects.find(value);
  if (it != ch.objects.end()) {
    ch.bound[ex.subchannel] = it->second.get();
    return;
  }
  if (value < 256 && g_known[value]) {
    ChipObject& c = ch.classObject[ex.subchannel];
    c.words.fill(0);
    c.cls = c.handle = value;
    c.classBinding = true;
    c.notifyArmed = false;
    c.channel = ex.channel;
    ch.bound[ex.subchannel] = &c;
    return;
  }
  // Unbinding on failure makes the following stores fault instead of reaching whichever object was
  // bound before.
  ch.bound[ex.subchannel] = nullptr;
  fault(value < 256 ? ChipFaultKind::UnknownClass : ChipFaultKind::UnknownHandle, &ex, value, 0, value,
        value < 256 ? "bind of an unknown class" : "bind of an unknown handle");
}

// Runs one queued store: bookkeeping, then bind or latch, then the class's behaviour, then a
// notification if one was armed. The latch comes before the handler, so handlers can read the new
// value through word().
void execute(const Entry& e) {
  Sim& s = sim();
  ++s.commandWords;
  ChipChannel& ch = s.channels[e.channel];
  // A FIFO slot is freed here, when its store runs, and not when it was queued. Push words took no
  // slot, so they give none back.
  if (!(e.flags & kFromPush) && ch.fifoCount) --ch.fifoCount;
  if ((e.flags & kPushEnd) && s.pushRunning) --s.pushRunning;
  ChipExec ex{e.channel, e.subchannel, (e.flags & kFromPush) != 0};
  if (!ch.open) {
    fault(ChipFaultKind::BadAccess, &ex, 0, e.method, e.value, "store into a closed channel");
    return;
  }
  if (e.method == kChipObjectWord) {
    bind(ch, ex, e.value);
    if (e.subchannel == 7) s.pushArmed = true;
    return;
  }
  ChipObject* o = ch.bound[e.subchannel];
  if (!o) {
    fault(ChipFaultKind::UnknownHandle, &ex, 0, e.method, e.value, "store with nothing bound");
    return;
  }
  uint32_t method = e.method;
  // Links, and a surface's context, are what cached drawing chains depend on.
  if (((method >= kChipMethodOutput && method < kChipMethodLinkEnd) ||
       (method == kChipMethodSurfaceContext && o->cls == kChipClassSurface)) &&
      !o->classBinding)
    ++s.linkGen;
  o->words[method >> 2] = e.value;
  // Read before the notify method is handled, so the store that arms a notification does not set
  // it off; the next one does.
  bool notifyAfter = o->notifyArmed && method != kChipMethodNotify;
  if (method == kChipMethodNotify) {
    if (e.value == 0) o->notifyArmed = true;
  } else if (o->classBinding) {
    classMethod(ch, ex, *o, method, e.value);
  } else if (ChipClassHandler h = g_handlers[o->cls & 0xFF]) {
    h(ex, *o, method, e.value);
  }
  // A create on subchannel 7 is left out because classMethod has just disarmed the push engine,
  // and arming it here would undo that.
  if (e.subchannel == 7 && !(o->classBinding && method == kChipMethodCreate)) s.pushArmed = true;
  if (notifyAfter) {
    o->notifyArmed = false;
    // The object may have gone with its own store (a class binding deleting never is one).
    notify(ex, *o, !ex.failed);
  }
}

// Runs the whole queue whether due or not. nowNs stays where it is, so cursorNs may end ahead of
// it and the engine then reads as busy until the clock catches up.
void drainAll() {
  Sim& s = sim();
  while (s.count) {
    s.cursorNs = std::max(s.cursorNs, s.nowNs) + s.cfg.entryCostNs;
    execute(pop());
  }
}

// ---- Built-in classes ----

void dmaHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t value) {
  // Base and selector are just latched. The limit's store does the work, so a driver has to write
  // the other two first.
  if (method != kChipMethodDmaLimit) return;
  Sim& s = sim();
  uint32_t base = o.word(kChipMethodDmaBase), sel = o.word(kChipMethodDmaSelector), limit = value;
  if (base == 0 && sel == 0 && limit == 0) {
    o.dmaValid = false;
    o.dmaBase = o.dmaLimit = 0;
    return;
  }
  const ChipArena& a = chipArena();
  // Kept in 64 bits: a limit of 0xFFFFFFFF means 4 GB, which would wrap to 0 in 32.
  uint64_t bytes = uint64_t(limit) + 1;
  // The display driver's video-memory contexts name the end of video memory as their limit, one
  // byte past it: the chip takes that as the whole of video memory (accesses stay checked).
  if (sel == kChipDisplaySelector && base == a.vidMemBase && limit == a.vidMemBytes) bytes = limit;
  bool inDisplayMemory = chipInVidMem(base, static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFF))) ||
                         (base >= a.driverBase && base + bytes <= uint64_t(a.driverBase) + a.driverBytes);
  // The range must lie in plain memory and agree with its selector: the display selector needs
  // video or driver memory, and the one other selector accepted is kZephapiDmaSelector.
  bool refuse = s.refuseNextDma || !inPlainMemory(base, bytes) ||
                (sel == kChipDisplaySelector && !inDisplayMemory) ||
                (sel != kChipDisplaySelector && sel != kZephapiDmaSelector);
  // Holds for one load, used up even if this one would have been refused anyway. Emptying a
  // context returns earlier and leaves it set.
  s.refuseNextDma = false;
  // A ceiling of 0 means none. This refusal replaces the error code, so an armed notification
  // shows the configured one.
  if (!refuse && s.dmaCeiling && bytes > s.dmaCeiling) {
    refuse = true;
    ex.errorCode = s.dmaCeilingCode;
  }
  if (refuse) {
    // A refused load empties the context instead of keeping its old range, so later accesses
    // through it fault rather than reach the previous memory.
    o.dmaValid = false;
    o.dmaBase = o.dmaLimit = 0;
    ex.failed = true;
    recordAccess(ChipAccessKind::DmaRefused, o.handle, base);
    return;
  }
  o.dmaValid = true;
  o.dmaBase = base;
  // A context taken as the whole of video memory ends at its last byte, not one past it.
  o.dmaLimit = static_cast<uint32_t>(bytes - 1);
}

void flipHandler(ChipExec&, ChipObject& o, uint32_t method, uint32_t) {
  // Two sets of five words each: set 0 at 0x310 to 0x320, set 1 at 0x324 to 0x334.
  if (method < 0x310 || method >= 0x310 + 2 * 20) return;
  uint32_t set = (method - 0x310) / 20;
  // The fifth word commits its set, so 0x320 marks set 0 and 0x334 marks set 1; the other four
  // must be stored before it. The set is just marked as pending here.
  if ((method - 0x310) % 20 == 16) {
    o.pendingSets |= 1u << set;
    o.words[0x7FC >> 2] = set;  // the last committed set (a word no method of the class uses)
  }
}

// `rop` is a truth table whose bit number is pattern * 4 + source * 2 + destination. 0x5A has bits
// 1, 3, 4 and 6 set, which is pattern XOR destination. Common codes have their own loops; the
// default builds any other from the table. The pitch is in bytes, whatever T is.
template <class T>
void fillRows(uint8_t* p, uint32_t pitch, uint32_t w, uint32_t h, uint32_t rop, T pat, T src) {
  for (uint32_t y = 0; y < h; ++y, p += pitch) {
    T* row = reinterpret_cast<T*>(p);
    switch (rop) {
      case 0xCC: std::fill_n(row, w, src); break;
      case 0x00: std::fill_n(row, w, T(0)); break;
      case 0xFF: std::fill_n(row, w, T(~T(0))); break;
      case 0xF0: std::fill_n(row, w, pat); break;
      case 0x66:
        for (uint32_t x = 0; x < w; ++x) row[x] ^= src;
        break;
      case 0x55:
        for (uint32_t x = 0; x < w; ++x) row[x] = T(~row[x]);
        break;
      default:
        for (uint32_t x = 0; x < w; ++x) {
          T d = row[x], r = 0;
          for (int i = 0; i < 8; ++i)
            if (rop >> i & 1)
              r |= T((i & 4 ? pat : T(~pat)) & (i & 2 ? src : T(~src)) & (i & 1 ? d : T(~d)));
          row[x] = r;
        }
    }
  }
}

// Walks a drawing object's chain from its output: head (raster operation, pattern), middle
// (clip), tail (colour key), each only when the links put it there, up to the surface.
void resolveChain(ChipExec& ex, ChipObject& o) {
  DrawChain& c = o.chain;
  c = DrawChain{};
  // Stamped before the walk, so a broken chain is remembered as broken too: its fault is reported
  // once and not for every rectangle, until some link changes.
  c.generation = sim().linkGen;
  buildLinks(ex.channel);
  uint32_t conn = o.word(kChipMethodOutput);
  // The step limit ends the walk when the links form a loop.
  for (int step = 0; step < 8; ++step) {
    ChipObject* node = findObject(ex.channel, conn);
    if (!conn || !node || node->cls != kChipClassConnector) {
      fault(ChipFaultKind::MissingLink, &ex, o.handle, kChipMethodOutput, conn, "drawing chain names no connector");
      return;
    }
    ChipObject* next = nullptr;
    // One connector may feed several objects. A stage counts only if it takes the connector at its
    // picture input, which is 0x20C for the head, whose 0x204 and 0x210 carry the raster operation
    // and the pattern.
    for (const LinkUse& u : consumersOf(ex.channel, conn)) {
      uint32_t k = u.obj->cls;
      if ((k == kChipClassChainHead && u.method == 0x20C) ||
          ((k == kChipClassChainMiddle || k == kChipClassChainTail) && u.method == kChipMethodFirstInput) ||
          k == kChipClassSurface) {
        next = u.obj;
        break;
      }
    }
    if (!next) {
      fault(ChipFaultKind::MissingLink, &ex, o.handle, kChipMethodOutput, conn, "nothing takes the chain's connector");
      return;
    }
    // A link to an object of the wrong class counts as absent, and the stage then has no effect:
    // no clip, no key, or a plain copy.
    auto linked = [&](uint32_t method, uint32_t cls) -> ChipObject* {
      ChipObject* p = producerOf(ex.channel, next->word(method));
      return p && p->cls == cls ? p : nullptr;
    };
    switch (next->cls) {
      case kChipClassChainHead:
        c.rop = linked(0x204, kChipClassRop);
        c.pattern = linked(0x210, kChipClassPattern);
        break;
      case kChipClassChainMiddle: c.clip = linked(0x208, kChipClassClip); break;
      case kChipClassChainTail: c.key = linked(0x208, kChipClassColourKey); break;
      default:
        c.surface = next;
        // May be null. The chain still counts as complete, and the fault is reported when a
        // rectangle needs the memory.
        c.context = findObject(ex.channel, next->word(kChipMethodSurfaceContext));
        c.ok = true;
        return;
    }
    conn = next->word(kChipMethodOutput);
  }
  fault(ChipFaultKind::MissingLink, &ex, o.handle, kChipMethodOutput, conn, "drawing chain does not end");
}

// The size store launches the fill, so position (0x400) and colour (0x3FC) have to be latched
// before it. The cached chain is walked again only after links have moved.
void rectHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t value) {
  if (method != 0x404) return;
  if (o.chain.generation != sim().linkGen) resolveChain(ex, o);
  if (!o.chain.ok) {
    ex.failed = true;
    return;
  }
  // Here x and width are in the high halves; the clip object below has them in the low halves.
  uint32_t w = value >> 16, h = value & 0xFFFF;
  uint32_t x = o.word(0x400) >> 16, y = o.word(0x400) & 0xFFFF;
  const DrawChain& c = o.chain;
  if (c.clip) {
    uint32_t cx = c.clip->word(0x300) & 0xFFFF, cy = c.clip->word(0x300) >> 16;
    uint32_t cx2 = cx + (c.clip->word(0x304) & 0xFFFF), cy2 = cy + (c.clip->word(0x304) >> 16);
    // The far edges are worked out before x and y move. With x = 10, w = 20 and a clip from 15 to
    // 25: x2 = 25, x = 15, w = 10. A rectangle wholly outside comes out with no width or height
    // and draws nothing.
    uint32_t x2 = std::min(x + w, cx2), y2 = std::min(y + h, cy2);
    x = std::max(x, cx);
    y = std::max(y, cy);
    w = x2 > x ? x2 - x : 0;
    h = y2 > y ? y2 - y : 0;
  }
  if (!w || !h) return;
  ChipObject& surf = *c.surface;
  uint32_t bpp = formatBytes(surf.word(kChipMethodSurfaceFormat));
  if (!bpp) {
    fault(ChipFaultKind::BadAccess, &ex, surf.handle, kChipMethodSurfaceFormat, surf.word(kChipMethodSurfaceFormat),
          "surface format unknown");
    ex.failed = true;
    return;
  }
  uint32_t pitch = surf.word(kChipMethodSurfacePitch);
  uint64_t first = uint64_t(surf.word(kChipMethodSurfaceOffset)) + uint64_t(y) * pitch + uint64_t(x) * bpp;
  uint64_t bytes = uint64_t(h - 1) * pitch + uint64_t(w) * bpp;
  // The offset has to fit in 32 bits, since contextSpan takes it that way and the cast below would
  // otherwise cut it short.
  if (first > 0xFFFFFFFFu) {
    fault(ChipFaultKind::OutsideContext, &ex, surf.handle, 0x404, value, "rectangle outside its surface's context");
    ex.failed = true;
    return;
  }
  uint8_t* p = nullptr;
  const ChipObject* ctx = c.context;
  // The same checks as contextSpan without its handle lookup, since the chain holds the context.
  // On failure the call below repeats them to record the right fault.
  if (ctx && ctx->dmaValid && first + bytes <= uint64_t(ctx->dmaLimit) + 1 &&
      inPlainMemory(static_cast<uint32_t>(ctx->dmaBase + first), bytes))
    p = reinterpret_cast<uint8_t*>(uintptr_t(ctx->dmaBase) + first);
  else
    p = contextSpan(ex, surf.word(kChipMethodSurfaceContext), static_cast<uint32_t>(first), bytes);  // names the fault
  if (!p) {
    ex.failed = true;
    return;
  }
  // Four bytes are a case apart because shifting a 32-bit value by 32 is undefined.
  uint32_t mask = bpp == 4 ? 0xFFFFFFFFu : (1u << (bpp * 8)) - 1;
  uint32_t colour = o.word(0x3FC) & mask;
  // A key word carries a marker above the colour bits (0xFF00, 0x8000, 0xFF000000 by depth).
  uint32_t keyBits = bpp == 1 ? 0xFF : bpp == 2 ? 0x7FFF : 0xFFFFFF;
  // The fill has one colour, so a match with the key drops the whole rectangle. A key word of 0
  // means no key.
  if (c.key && c.key->word(0x304) && (c.key->word(0x304) & keyBits) == (colour & keyBits)) return;
  uint32_t rop = c.rop ? c.rop->word(0x300) & 0xFF : 0xCC;
  uint32_t pat = c.pattern ? c.pattern->word(0x310) & mask : 0;
  switch (bpp) {
    case 1: fillRows<uint8_t>(p, pitch, w, h, rop, uint8_t(pat), uint8_t(colour)); break;
    case 2: fillRows<uint16_t>(p, pitch, w, h, rop, uint16_t(pat), uint16_t(colour)); break;
    default: fillRows<uint32_t>(p, pitch, w, h, rop, pat, colour); break;
  }
  addPixels(uint64_t(w) * h);
}

// The tables are global and outlive each Sim, so this runs once; chipConfigure can replace the
// simulator without installing the classes again.
void installBuiltins() {
  static bool done = false;
  if (done) return;
  done = true;
  // Every class the resource manager knows; 73 and 76 to 78 have no behaviour and no use here.
  for (uint32_t k : {kChipClassDmaRead, kChipClassDmaWrite, kChipClassVideoConnector, kChipClassDisplay,
                     kChipClassColourMap, kChipClassConnector, kChipClassChainMiddle, kChipClassIdle,
                     kChipClassChainHead, kChipClassChainTail, kChipClassColourKey, kChipClassPattern, kChipClassClip,
                     kChipClassSolidRect, kChipClassBlit, kChipClassImageFromCpu, kChipClassImageToMemory,
                     kChipClassRopLink, kChipClassStretchedImage, kChipClassScaledImage, kChipClassSpareScaled,
                     kChipClassMemoryCopy, kChipClassDmaReadWrite, kChipClassSurface, kChipClassFlip,
                     kChipClassOverlayScaler, kChipClassOverlayWindow, kChipClassRop, kChipClassDepth,
                     kChipClassTriangleLink, kChipClassTriangle, kChipClassVideoSource, kChipClassRect})
    g_known[k] = true;
  for (uint32_t k : {73u, 76u, 77u, 78u}) g_known[k] = true;
  g_handlers[kChipClassDmaRead] = g_handlers[kChipClassDmaWrite] = g_handlers[kChipClassDmaReadWrite] = dmaHandler;
  g_handlers[kChipClassFlip] = flipHandler;
  g_handlers[kChipClassRect] = rectHandler;
  installImageClasses();
  install3dClasses();
}

// Splits a run into method stores and queues them without touching the FIFO count. A header holds
// the count in bits 18-28, the subchannel in 13-15 and the method in 2-12: 0x42300 is one word for
// method 0x300 on subchannel 1.
void pushCommands(uint32_t addr, uint32_t len) {
  Sim& s = sim();
  if (len == 0) return;
  // A push run carries no channel number, so the first open channel gets all of it.
  uint32_t channel = kChipChannels;
  for (uint32_t i = 0; i < kChipChannels; ++i)
    if (s.channels[i].open) {
      channel = i;
      break;
    }
  if (channel == kChipChannels) {
    fault(ChipFaultKind::BadAccess, nullptr, 0, kChipRegPushControl, 1, "push run without a channel");
    return;
  }
  if ((len & 3) || (addr & 3) || !inPlainMemory(addr, len)) {
    fault(ChipFaultKind::OutsideArena, nullptr, 0, kChipRegPushAddress, addr, "push run outside the arena");
    return;
  }
  const uint32_t* w = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(addr));
  uint32_t n = len / 4, i = 0;
  size_t queued = 0;
  while (i < n) {
    uint32_t head = w[i++];
    uint32_t count = (head >> 18) & 0x7FF, sub = (head >> 13) & 7, method = head & 0x1FFC;
    // Checked before any of the command's words are read. Commands already queued from this run
    // still execute.
    if (i + count > n) {
      fault(ChipFaultKind::BadAccess, nullptr, 0, method, head, "push command runs past its end");
      break;
    }
    // Successive words go to successive methods, four bytes apart. Method 0 does not advance, so
    // several words there are several binds.
    for (uint32_t k = 0; k < count; ++k, ++queued)
      push(Entry{uint8_t(channel), uint8_t(sub), kFromPush, uint16_t(method ? method + 4 * k : 0), w[i + k]});
    i += count;
  }
  // The mark on the last word lets `execute` count the run as finished. A run that queued nothing
  // must not be counted, or the push engine would read as running for good.
  if (queued) {
    s.ring[(s.head + s.count - 1) & (s.ring.size() - 1)].flags |= kPushEnd;
    ++s.pushRunning;
  }
}

// The base of the context the first open channel names in its push context word, 0 when it
// names none that is loaded.
uint32_t pushDmaBase() {
  Sim& s = sim();
  for (uint32_t i = 0; i < kChipChannels; ++i) {
    if (!s.channels[i].open) continue;
    ChipObject* c = findObject(i, s.channels[i].dmaWords[0]);
    // The first open channel settles the answer, even when its word names no loaded DMA context.
    return c && chipIsDmaClass(c->cls) && c->dmaValid ? c->dmaBase : 0;
  }
  return 0;
}

uint32_t registerRead(uint32_t off) {
  Sim& s = sim();
  uint32_t v;
  switch (off) {
    // Busy while stores wait and also while the last one's drawing time runs on past the present.
    // The four cases shown here are worked out from state, so a value written to them does not
    // read back.
    case kChipRegEngineStatus: v = (s.count || s.cursorNs > s.nowNs) ? 1 : 0; break;
    case kChipRegPushControl: v = s.pushRunning ? 0x10 : 0; break;
    case kChipRegPushArmed: v = s.pushArmed ? 1 : 0; break;
    case kChipRegPushAddress: v = pushDmaBase(); break;
    default: {
      auto it = s.regs.find(off);
      v = it == s.regs.end() ? 0 : it->second;
    }
  }
  recordAccess(ChipAccessKind::RegisterRead, off, v);
  return v;
}

void registerWrite(uint32_t off, uint32_t value) {
  Sim& s = sim();
  recordAccess(ChipAccessKind::RegisterWrite, off, value);
  // Kept for the push address too: a run uses the address written here, although reading that
  // register gives the context's base. Address and length must be written before the 1 that starts
  // the run.
  s.regs[off] = value;
  if (off == kChipRegPushControl && value == 1) pushCommands(s.regs[kChipRegPushAddress], s.regs[kChipRegPushLength]);
}

enum class Where { Channel, Register, Plain, Nowhere };
Where where(uint32_t addr) {
  const ChipArena& a = g_arenaLayout;
  // Unsigned subtraction wraps an address below the base to a huge number, so one comparison tests
  // both ends.
  if (addr - a.channelBase < kChipChannels * kChipChannelBytes) return Where::Channel;
  if (addr - a.registerBase < a.registerBytes) return Where::Register;
  return Where::Nowhere;
}

// Checks a store into a channel, records it and queues it. It does not execute here: runTo does
// that once its time has come.
void channelStore(uint32_t addr, uint32_t value, uint32_t width) {
  Sim& s = sim();
  uint32_t off = addr - g_arenaLayout.channelBase;
  // Each subchannel spans 0x2000 bytes: offset 0x6304 is method 0x304 on subchannel 3.
  uint32_t index = off / kChipChannelBytes, sub = (off >> 13) & 7, m = off & 0x1FFF;
  ChipChannel& ch = s.channels[index];
  ChipExec ex{index, sub, false};
  // The channel's push context words: kept at once (the push-address register reads the first).
  if (ch.open && width == 4 && (off % kChipChannelBytes == kChipChannelPushDmaWord ||
                                off % kChipChannelBytes == kChipChannelPushNotifierWord)) {
    ch.dmaWords[off % kChipChannelBytes == kChipChannelPushNotifierWord] = value;
    return;
  }
  if (!ch.open || width != 4 || (m & 3) || (m != kChipObjectWord && m < kChipMethodNotifyContext)) {
    fault(ChipFaultKind::BadAccess, &ex, ch.storedBinding[sub], m, value,
          !ch.open ? "store into a closed channel" : "store to a read-only or partial channel word");
    return;
  }
  // Lets the engine catch up first, so the FIFO is judged by what is still waiting now.
  runTo(clockForStore());
  // Recorded as a fault, but the store is queued all the same.
  if (ch.fifoCount >= s.cfg.fifoEntries)
    fault(ChipFaultKind::FifoOverflow, &ex, ch.storedBinding[sub], m, value, "store into a full FIFO");
  // The binding as of storing, which runs ahead of ch.bound while the bind itself still waits in
  // the queue. It gives records and faults the handle that this store is meant for.
  if (m == kChipObjectWord) ch.storedBinding[sub] = value;
  ++s.storeCount;
  if (s.cfg.recordStores && s.stores.size() < kMaxStores)
    s.stores.push_back({uint8_t(index), uint8_t(sub), ch.storedBinding[sub], m, value});
  // An engine that was idle starts from now; with an old cursor the store would count as executed
  // in the past.
  if (!s.count && s.cursorNs < s.nowNs) s.cursorNs = s.nowNs;
  push(Entry{uint8_t(index), uint8_t(sub), 0, uint16_t(m), value});
  ++ch.fifoCount;
}

uint32_t channelLoad(uint32_t addr) {
  Sim& s = sim();
  uint32_t off = addr - chipArena().channelBase;
  uint32_t index = off / kChipChannelBytes, sub = (off >> 13) & 7, m = off & 0x1FFF;
  ChipChannel& ch = s.channels[index];
  if (!ch.open || (m & ~1u) != kChipFreeBytesWord) {
    ChipExec ex{index, sub, false};
    fault(ChipFaultKind::BadAccess, &ex, 0, m, 0, "load of a write-only channel word");
    return 0;
  }
  runTo(clockForLoad());
  // Overflowing stores can take the count above the capacity, so it is limited before the
  // subtraction. With 32 entries and 5 in use the answer is 27 * 4 = 108 bytes.
  uint32_t used = std::min(ch.fifoCount, s.cfg.fifoEntries);
  return (s.cfg.fifoEntries - used) * 4;
}

// Runs due work before touching memory, so the program's accesses and the chip's happen in clock
// order. When chipPtr gives null the store is dropped, and plainLoad returns 0.
template <class T>
void plainStore(uint32_t addr, T value) {
  runTo(clockForStore());
  if (T* p = static_cast<T*>(chipPtr(addr, sizeof(T)))) *reinterpret_cast<volatile T*>(p) = value;
}

template <class T>
T plainLoad(uint32_t addr) {
  runTo(clockForLoad());
  if (T* p = static_cast<T*>(chipPtr(addr, sizeof(T)))) return *reinterpret_cast<volatile T*>(p);
  return 0;
}

template <class T>
void busStore(uint32_t addr, T value) {
  switch (where(addr)) {
    case Where::Channel: channelStore(addr, value, sizeof(T)); return;
    case Where::Register:
      runTo(clockForStore());
      // Registers take whole aligned words; anything narrower faults and changes nothing.
      if (sizeof(T) != 4 || (addr & 3)) {
        fault(ChipFaultKind::BadAccess, nullptr, 0, addr - chipArena().registerBase, value, "partial register store");
        return;
      }
      registerWrite(addr - chipArena().registerBase, value);
      return;
    default: plainStore<T>(addr, value);
  }
}

template <class T>
T busLoad(uint32_t addr) {
  switch (where(addr)) {
    case Where::Channel: return static_cast<T>(channelLoad(addr));
    case Where::Register: {
      runTo(clockForLoad());
      uint32_t off = addr - chipArena().registerBase;
      // A narrow load reads and records the whole register, then shifts its part down: 16 bits at
      // offset 2 give the upper half.
      uint32_t v = registerRead(off & ~3u);
      return static_cast<T>(v >> ((off & 3) * 8));
    }
    default: return plainLoad<T>(addr);
  }
}

}  // namespace

// For drawing handlers to call before they read o.chain. The chain may still be unusable
// afterwards, so chain.ok has to be tested as well.
void ensureChain(ChipExec& ex, ChipObject& o) {
  if (o.chain.generation != sim().linkGen) resolveChain(ex, o);
}

Sim* g_simInstance = nullptr;

Sim& simCreate() {
  if (!g_simInstance) {
    g_simInstance = new Sim;
    installBuiltins();
  }
  return *g_simInstance;
}

// The time source's microseconds become the simulator's nanoseconds. Loads and stores ask for the
// time through different calls.
uint64_t clockForLoad() { return win32Now() * 1000; }
uint64_t clockForStore() { return win32NowQuiet() * 1000; }

void runTo(uint64_t t) {
  Sim& s = sim();
  // Time does not run backwards: an earlier t is treated as the present.
  if (t < s.nowNs) t = s.nowNs;
  // Stores do not move the clock: most calls find nothing due and leave at once.
  if (t == s.nowNs && s.nextBlankNs > t && s.nextFieldNs > t && s.timed.empty() &&
      (!s.count || s.stalled || s.cursorNs + s.cfg.entryCostNs > t))
    return;
  s.nowNs = t;
  // Takes the earliest event each round and looks again, because an event can move the others:
  // drawing pixels, for instance, delays the next command.
  for (;;) {
    // An entry is due when its cost has passed, counted from the end of the work before it. A
    // stall takes commands out of the running, while blanks, fields and timed writes go on.
    uint64_t nextEntry = (s.count && !s.stalled) ? s.cursorNs + s.cfg.entryCostNs : UINT64_MAX;
    uint64_t nextTimed = UINT64_MAX;
    size_t timedAt = 0;
    if (!s.timed.empty())
      for (size_t i = 0; i < s.timed.size(); ++i)
        if (s.timed[i].atNs < nextTimed) {
          nextTimed = s.timed[i].atNs;
          timedAt = i;
        }
    uint64_t next = std::min({nextEntry, nextTimed, s.nextBlankNs, s.nextFieldNs});
    if (next > t) break;
    // At equal times a field comes first, then the blank, then a timed write, then a command.
    if (next == s.nextFieldNs) {
      captureField();
    } else if (next == s.nextBlankNs) {
      blankBegins();
      s.nextBlankNs += s.frameNs;
    } else if (next == nextTimed) {
      // Copied out because the erase invalidates the element.
      Sim::Timed tw = s.timed[timedAt];
      s.timed.erase(s.timed.begin() + static_cast<long>(timedAt));
      if (uint8_t* p = static_cast<uint8_t*>(chipPtr(tw.addr, 1))) *p = tw.value;
    } else {
      // Set before the store executes, so that addPixels adds the drawing time on top of the
      // entry's own cost.
      s.cursorNs = nextEntry;
      execute(pop());
    }
  }
  // Idle time is not saved up: work queued later starts at the present at the earliest.
  if (!s.count && s.cursorNs < t) s.cursorNs = t;
}

void recordAccess(ChipAccessKind kind, uint32_t what, uint32_t value) {
  Sim& s = sim();
  if (s.accesses.size() < kMaxAccesses) s.accesses.push_back({kind, what, value});
}

// Records and returns without stopping anything; the caller decides how to go on. Without an
// execution context, channel and subchannel are recorded as 0.
void fault(ChipFaultKind kind, const ChipExec* ex, uint32_t handle, uint32_t method, uint32_t value,
           const std::string& text) {
  Sim& s = sim();
  if (s.faults.size() >= kMaxFaults) return;
  s.faults.push_back({kind, ex ? ex->channel : 0, ex ? ex->subchannel : 0, handle, method, value, text});
}

void setClassHandler(uint32_t cls, ChipClassHandler handler) {
  // Called first so that the built-in classes are installed by now; installed later, they would
  // overwrite the handler set here.
  sim();
  if (cls < 256) {
    g_handlers[cls] = handler;
    g_known[cls] = true;
  }
}
bool knownClass(uint32_t cls) { return cls < 256 && (sim(), g_known[cls]); }

ChipChannel* channelAt(uint32_t index) { return index < kChipChannels ? &sim().channels[index] : nullptr; }

ChipObject* findObject(uint32_t channel, uint32_t handle) {
  // Also catches the kChipChannels that channelIndexOf returns for an address that is no channel,
  // so the two can be chained without a test between them.
  if (channel >= kChipChannels) return nullptr;
  auto& m = sim().channels[channel].objects;
  auto it = m.find(handle);
  return it == m.end() ? nullptr : it->second.get();
}

// Gives the object whose output word names this connector. The pointer holds until that object is
// deleted.
ChipObject* producerOf(uint32_t channel, uint32_t connector) {
  if (channel >= kChipChannels || !connector) return nullptr;
  buildLinks(channel);
  auto it = g_links[channel].producers.find(connector);
  return it == g_links[channel].producers.end() ? nullptr : it->second;
}

// The reference points into the index, so it must not be kept across a change of links, which
// rebuilds the map at the next lookup.
const std::vector<LinkUse>& consumersOf(uint32_t channel, uint32_t connector) {
  if (channel >= kChipChannels) return kNoUses;
  buildLinks(channel);
  auto it = g_links[channel].consumers.find(connector);
  return it == g_links[channel].consumers.end() ? kNoUses : it->second;
}

uint64_t linkGeneration() { return sim().linkGen; }

// Turns an offset inside a DMA context into a host pointer, after checking class, limit and arena
// in turn; each failure records its own fault and gives null. The pointer is good for `bytes`
// bytes and no more.
uint8_t* contextSpan(const ChipExec& ex, uint32_t ctxHandle, uint32_t offset, uint64_t bytes) {
  ChipObject* c = findObject(ex.channel, ctxHandle);
  if (!c || !chipIsDmaClass(c->cls)) {
    fault(ChipFaultKind::MissingLink, &ex, ctxHandle, 0, offset, "no DMA context under that handle");
    return nullptr;
  }
  // The limit is the last valid byte: with limit 0xFFF, 16 bytes at 0xFF0 just fit and 17 do not.
  // The 64-bit sum keeps a large offset from wrapping.
  if (!c->dmaValid || uint64_t(offset) + bytes > uint64_t(c->dmaLimit) + 1) {
    fault(ChipFaultKind::OutsideContext, &ex, ctxHandle, 0, offset,
          c->dmaValid ? "access past the end of a DMA context" : "access through an empty DMA context");
    return nullptr;
  }
  uint64_t at = uint64_t(c->dmaBase) + offset;
  if (at > 0xFFFFFFFFu || !inPlainMemory(static_cast<uint32_t>(at), bytes)) {
    fault(ChipFaultKind::OutsideArena, &ex, ctxHandle, 0, offset, "access through a context past arena memory");
    return nullptr;
  }
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(at));
}

uint32_t formatBytes(uint32_t format) {
  switch (format) {
    case 0x1010000: return 1;
    case 0x1000000: return 2;
    case 0x1010001: return 2;  // the 16-bit depth buffer
    case 1: return 4;
    // 0 means unknown, and callers have to test for it before using it as a pixel size.
    default: return 0;
  }
}

void addPixels(uint64_t n) {
  Sim& s = sim();
  s.pixels += n;
  // Drawing takes engine time, which holds back the next queued store: 1000 pixels at 500 ps add
  // 500 ns.
  s.cursorNs += n * s.cfg.pixelCostPs / 1000;
}

uint32_t channelIndexOf(uint32_t base) {
  uint32_t off = base - chipArena().channelBase;
  // Only the exact start of a channel counts. An address below the first channel wraps to a large
  // offset and is refused by the same test.
  if (off % kChipChannelBytes || off / kChipChannelBytes >= kChipChannels) return kChipChannels;
  return off / kChipChannelBytes;
}

// Starts from an empty channel, so objects, bindings and FIFO count of an earlier use are gone.
// The index is not checked here and must be below kChipChannels.
void openChannel(uint32_t index) {
  Sim& s = sim();
  ChipChannel& ch = s.channels[index];
  ch = ChipChannel{};
  ch.open = true;
  ch.base = chipArena().channelBase + index * kChipChannelBytes;
  createObject(ch, index, kChipResourceNotifierDma, kChipClassDmaWrite);
}

void closeChannel(uint32_t index) {
  Sim& s = sim();
  // Stores that are due by now still execute before the rest are thrown away.
  runTo(clockForStore());
  // What the channel still had queued goes with it.
  std::vector<Entry> keep;
  size_t pushEnds = 0;
  for (size_t i = 0; i < s.count; ++i) {
    const Entry& e = s.ring[(s.head + i) & (s.ring.size() - 1)];
    if (e.channel != index)
      keep.push_back(e);
    else if (e.flags & kPushEnd)
      ++pushEnds;
  }
  // Runs whose last word is thrown away will not reach `execute`, so they are taken off here;
  // otherwise the push register would read as running for good.
  s.pushRunning -= std::min<uint32_t>(s.pushRunning, static_cast<uint32_t>(pushEnds));
  s.head = 0;
  s.count = 0;
  for (const Entry& e : keep) push(e);
  // This frees the channel's objects, so linkGen has to move on: link indexes and cached chains
  // still hold pointers to them.
  s.channels[index] = ChipChannel{};
  ++s.linkGen;
}

}  // namespace chipsim

using namespace chipsim;

// Replaces the whole simulator: objects, records, counters and queue all start afresh. The class
// tables stay, and the arena is set up before the new Sim exists.
void chipConfigure(const ChipConfig& cfg) {
  sim();
  ChipConfig c = cfg;
  // A FIFO size outside 32 to 128 is moved to the nearer end, and a refresh rate of 0 becomes 60,
  // without any error.
  c.fifoEntries = std::clamp<uint32_t>(c.fifoEntries, 32, 128);
  if (c.refreshHz == 0) c.refreshHz = 60;
  arenaConfigure(c);
  delete g_simInstance;
  g_simInstance = new Sim;
  Sim& s = *g_simInstance;
  s.cfg = c;
  s.refreshHz = c.refreshHz;
  s.nowNs = s.cursorNs = clockForStore();
  // The new simulator starts its link generations over, so an old index could match by number
  // while pointing at deleted objects.
  for (auto& li : g_links) li = LinkIndex{};
  displayRetime();
}

const ChipConfig& chipConfig() { return sim().cfg; }

void chipStore32(uint32_t addr, uint32_t value) { busStore<uint32_t>(addr, value); }
void chipStore16(uint32_t addr, uint16_t value) { busStore<uint16_t>(addr, value); }
void chipStore8(uint32_t addr, uint8_t value) { busStore<uint8_t>(addr, value); }
uint32_t chipLoad32(uint32_t addr) { return busLoad<uint32_t>(addr); }
uint16_t chipLoad16(uint32_t addr) { return busLoad<uint16_t>(addr); }
uint8_t chipLoad8(uint32_t addr) { return busLoad<uint8_t>(addr); }
void chipRun() { runTo(clockForStore()); }

void chipSetStall(bool stalled) {
  // Work due before the change runs under the old setting.
  chipRun();
  sim().stalled = stalled;
  // After a stall the engine resumes from now, so the time spent stalled is not used to run a
  // burst of waiting stores at once.
  if (!stalled && sim().cursorNs < sim().nowNs) sim().cursorNs = sim().nowNs;
}
void chipRefuseNextDma() { sim().refuseNextDma = true; }
void chipSetDmaCeiling(uint64_t bytes, uint8_t code) {
  sim().dmaCeiling = bytes;
  sim().dmaCeilingCode = code;
}
void chipSetEntryCost(uint32_t ns) { sim().cfg.entryCostNs = ns; }
void chipSetPixelCost(uint32_t ps) { sim().cfg.pixelCostPs = ps; }

const std::vector<ChipStoreRecord>& chipStores() { return sim().stores; }
uint64_t chipStoreCount() { return sim().storeCount; }
const std::vector<ChipAccessRecord>& chipAccesses() { return sim().accesses; }
const std::vector<ChipFault>& chipFaults() { return sim().faults; }

std::string chipFaultText() {
  // Indexed by the fault kind's number, so the order must follow ChipFaultKind.
  static const char* kinds[] = {"FIFO overflow", "unknown handle", "duplicate handle", "unknown class",
                                "outside a context", "missing link", "outside the arena", "bad access"};
  std::string out;
  char line[160];
  for (const ChipFault& f : sim().faults) {
    snprintf(line, sizeof line, "%s: channel %u subchannel %u handle 0x%08x method 0x%04x value 0x%08x: ",
             kinds[static_cast<int>(f.kind)], f.channel, f.subchannel, f.handle, f.method, f.value);
    // The free text is appended outside the fixed buffer, so a long one is not cut off.
    out += line + f.text + "\n";
  }
  return out;
}

// Empties the lists only; the running totals of stores, pixels and command words go on counting.
void chipClearRecords() {
  Sim& s = sim();
  s.stores.clear();
  s.accesses.clear();
  s.faults.clear();
}

bool chipChannelOpen(uint32_t channel) {
  uint32_t i = channelIndexOf(channel);
  return i < kChipChannels && sim().channels[i].open;
}

// Like the other object queries, this runs due work first, so a create whose time has come is
// visible; one still waiting in the queue is not.
bool chipObjectExists(uint32_t channel, uint32_t handle) {
  chipRun();
  return findObject(channelIndexOf(channel), handle) != nullptr;
}

uint32_t chipObjectClass(uint32_t channel, uint32_t handle) {
  chipRun();
  ChipObject* o = findObject(channelIndexOf(channel), handle);
  return o ? o->cls : 0;
}

uint32_t chipObjectMethod(uint32_t channel, uint32_t handle, uint32_t method) {
  chipRun();
  ChipObject* o = findObject(channelIndexOf(channel), handle);
  // Methods end below 0x2000; a larger number gives 0 instead of reading past the object's words.
  return o && method < 0x2000 ? o->word(method) : 0;
}

std::vector<uint32_t> chipObjectHandles(uint32_t channel) {
  chipRun();
  std::vector<uint32_t> out;
  uint32_t i = channelIndexOf(channel);
  if (i >= kChipChannels) return out;
  std::vector<std::pair<uint64_t, uint32_t>> v;
  for (auto& [h, o] : sim().channels[i].objects) v.push_back({o->order, h});
  // Sorts by creation number, since the map's own order says nothing about which object came
  // first.
  std::sort(v.begin(), v.end());
  for (auto& p : v) out.push_back(p.second);
  return out;
}

uint32_t chipBoundHandle(uint32_t channel, uint32_t subchannel) {
  chipRun();
  uint32_t i = channelIndexOf(channel);
  if (i >= kChipChannels || subchannel >= kChipSubchannels) return 0;
  ChipObject* o = sim().channels[i].bound[subchannel];
  // For a class binding this is the class number, which `bind` stores as the handle.
  return o ? o->handle : 0;
}

// Does not run the clock, so it shows the count as the last access left it.
uint32_t chipFifoCount(uint32_t channel) {
  uint32_t i = channelIndexOf(channel);
  return i < kChipChannels ? sim().channels[i].fifoCount : 0;
}

uint64_t chipPixelsWritten() { return sim().pixels; }
uint64_t chipTrianglesLaunched() { return sim().triangles; }
uint64_t chipCommandWords() { return sim().commandWords; }

// Empties every open channel except for the resource manager's own notifier context, which
// openChannel put there.
void chipWipeObjects() {
  Sim& s = sim();
  chipRun();
  // The display driver waits for the engine before it changes the mode.
  if (!s.stalled) drainAll();
  for (auto& ch : s.channels) {
    if (!ch.open) continue;
    // Handles are collected first because deleteObject erases from the map that this loop walks.
    std::vector<uint32_t> gone;
    for (auto& [h, o] : ch.objects)
      if (h != kChipResourceNotifierDma) gone.push_back(h);
    for (uint32_t h : gone) deleteObject(ch, h);
    // deleteObject clears bindings to the deleted objects; this also drops class bindings and any
    // binding to the notifier context.
    ch.bound.fill(nullptr);
  }
  s.pushArmed = false;
  ++s.linkGen;
}

// Queues a one-byte memory write for later. The delay counts from the simulator's present, which
// chipRun has just brought up to date, and runTo carries the write out in order with the other
// events.
void chipScheduleWrite8(uint32_t addr, uint8_t value, uint64_t delayUs) {
  chipRun();
  sim().timed.push_back({sim().nowNs + delayUs * 1000, addr, value});
}
