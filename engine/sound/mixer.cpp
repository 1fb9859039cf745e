// The software mixer: the loudest voices are mixed through a volume table into a 16-bit mix
// buffer, the rest advance silently, and the mix is converted into the device's format.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/sound/sound_local.h"

MixerConfig mixConfig{};
VoiceTable sndVoiceTable{};

namespace {

int16_t* g_volumeTable = nullptr;  // 128 rows x 256 entries, 512-byte aligned
int16_t* g_mixBlock = nullptr;     // centre, left, right
bool g_cleared[3] = {false, false, false};
int32_t g_master = 0x10000;        // snapshot of one part

int16_t* buffer(int i) { return g_mixBlock + size_t(i) * mixConfig.framesPerPart; }

uint32_t clampRate(Voice* v) {
  // Mended: callers write rates directly, so the cap is applied here as well.
  if (v->rate > SND_MAX_RATE) v->rate = SND_MAX_RATE;
  return v->rate;
}

uint32_t clampVolume(int32_t volume) {
  // Mended: callers write volumes directly; below 0 is silence, 0x10000 and above is full.
  if (volume < 0) return 0;
  return volume >= 0x10000 ? 0xFFFF : static_cast<uint32_t>(volume);
}

// A loop that cannot be played (no length) is treated as none, so an endless count ends.
void checkLoop(Voice* v) {
  if (v->loopsLeft != 0 && v->sample->loopLength <= 0) v->loopsLeft = 0;
}

void countLoop(Voice* v) {
  if (v->loopsLeft > 0) v->loopsLeft--;  // a negative count is endless and stays so
}

uint8_t sampleByte(const SampleRecord* s, uint32_t pos) {
  // 16-bit data are mixed through their high byte: the volume table has 8-bit rows.
  if (s->bits == 16) return static_cast<uint8_t>(static_cast<const int16_t*>(s->data)[pos] >> 8);
  return static_cast<const uint8_t*>(s->data)[pos];
}

// One run with no loop point or end inside it.
void qu_snd_mixSamples(uint32_t frames, int16_t* buf, Voice* v, uint64_t step) {
  uint32_t row = static_cast<uint32_t>((uint64_t(clampVolume(v->volume)) * uint32_t(g_master)) >> 16) >> 9;
  const int16_t* table = g_volumeTable + size_t(row) * 256;
  uint64_t pos = (uint64_t(v->position) << 32) | v->fraction;
  const SampleRecord* s = v->sample;
  if (s->bits == 16) {
    for (uint32_t i = 0; i < frames; ++i) {
      buf[i] = static_cast<int16_t>(buf[i] + table[sampleByte(s, uint32_t(pos >> 32))]);
      pos += step;
    }
  } else {
    const uint8_t* d = static_cast<const uint8_t*>(s->data);
    for (uint32_t i = 0; i < frames; ++i) {
      buf[i] = static_cast<int16_t>(buf[i] + table[d[pos >> 32]]);
      pos += step;
    }
  }
  v->position = static_cast<uint32_t>(pos >> 32);
  v->fraction = static_cast<uint32_t>(pos);
}

}  // namespace

uint32_t mixMulHigh(uint32_t a, uint32_t b) { return static_cast<uint32_t>((uint64_t(a) * b) >> 32); }

uint32_t mixBuildVolumeTable(uint32_t scale) {
  for (int r = 0; r < 128; ++r) {
    for (int b = 0; b < 256; ++b) {
      int64_t s = static_cast<int8_t>(b);
      // Arithmetic shift: the floor of the quotient for negative samples too.
      g_volumeTable[r * 256 + b] = static_cast<int16_t>((s * r * int64_t(scale)) >> 16);
    }
  }
  return 1;
}

uint32_t mixInit() {
  uint32_t n = mixConfig.voicesMixed & 0xFFFF;
  if (n < 2 || n > 256 || mixConfig.framesPerPart == 0) return 0;
  mixConfig.voicesMixed = n;
  mixConfig.divisor = (mixConfig.rate * 256) / mixConfig.framesPerPart;
  mixFree();
  g_volumeTable = static_cast<int16_t*>(std::aligned_alloc(512, 128 * 256 * sizeof(int16_t)));
  g_mixBlock = static_cast<int16_t*>(std::malloc(size_t(mixConfig.framesPerPart) * 3 * sizeof(int16_t)));
  if (!g_volumeTable || !g_mixBlock) {
    mixFree();
    return 0;
  }
  mixBuildVolumeTable(0x20000 / n);
  g_cleared[0] = g_cleared[1] = g_cleared[2] = false;
  return 1;
}

uint32_t mixFree() {
  std::free(g_volumeTable);
  std::free(g_mixBlock);
  g_volumeTable = nullptr;
  g_mixBlock = nullptr;
  return 1;
}

uint32_t mixVoiceTableInit(VoiceTable* t) {
  t->active = nullptr;
  for (int i = 0; i < SND_VOICES; ++i) {
    Voice& v = t->voices[i];
    v = Voice{};
    t->freeStack[i] = &v;
  }
  t->freeCount = SND_VOICES;
  t->masterVolume = 0x10000;
  return 1;
}

uint32_t mixReapVoices(VoiceTable* t) {
  Voice** link = &t->active;
  while (Voice* v = *link) {
    if (v->rate == 0 && v->keep != 1) {
      *link = v->next;
      v->next = nullptr;
      if (t->freeCount < SND_VOICES) t->freeStack[t->freeCount++] = v;
    } else {
      link = &v->next;
    }
  }
  return 1;
}

int64_t mixVoiceScore(const Voice* v) {
  const SampleRecord* s = v->sample;
  if (!s) return 0;
  uint64_t idx = (uint64_t(v->position) * s->envelopeStep) >> 32;
  if (idx > 63) idx = 63;  // mended: positions near the end point past the last segment
  int64_t e = s->envelope[idx];
  uint32_t rate = v->rate > SND_MAX_RATE ? SND_MAX_RATE : v->rate;
  int64_t a = s->envelopeShift >= 0 ? (e * rate) >> s->envelopeShift : (e * rate) << -s->envelopeShift;
  int64_t b = (a * (int64_t(clampVolume(v->volume)) >> 10)) >> 8;
  return b * (int64_t(v->priorityBias) + 128);
}

uint32_t mixPrioritize(VoiceTable* t) {
  Voice* list[SND_VOICES];
  int64_t score[SND_VOICES];
  int count = 0;
  for (Voice* v = t->active; v && count < SND_VOICES; v = v->next) {
    list[count] = v;
    score[count] = mixVoiceScore(v);
    count++;
  }
  int n = static_cast<int>(mixConfig.voicesMixed);
  if (count <= n) return 1;
  for (;;) {
    int lo = 0;
    for (int i = 1; i < n; ++i)
      if (score[i] < score[lo]) lo = i;
    int hi = -1;
    for (int i = n; i < count; ++i)
      if (score[i] > 0 && (hi < 0 || score[i] > score[hi])) hi = i;
    if (hi < 0 || score[hi] <= score[lo]) break;
    std::swap(list[lo], list[hi]);
    std::swap(score[lo], score[hi]);
  }
  t->active = list[0];
  for (int i = 0; i < count; ++i) list[i]->next = i + 1 < count ? list[i + 1] : nullptr;
  return 1;
}

uint32_t mixClearBuffers() {
  for (int i = 0; i < 3; ++i) {
    if (!g_cleared[i]) {
      std::memset(buffer(i), 0, mixConfig.framesPerPart * sizeof(int16_t));
      g_cleared[i] = true;
    }
  }
  return 1;
}

void qu_snd_mixOneVoice(uint32_t frames, int16_t* buf, Voice* v) {
  uint32_t rate = clampRate(v);
  uint32_t out = mixConfig.rate;
  uint32_t whole = rate / out;
  uint32_t frac = static_cast<uint32_t>((uint64_t(rate % out) << 32) / out) & ~0xFu;
  uint64_t step = (uint64_t(whole) << 32) | frac;
  if (step == 0) return;
  const SampleRecord* s = v->sample;
  checkLoop(v);
  while (frames > 0) {
    uint32_t end = v->loopsLeft != 0 ? uint32_t(s->loopStart + s->loopLength) : uint32_t(s->length);
    uint64_t pos = (uint64_t(v->position) << 32) | v->fraction;
    uint64_t endFx = uint64_t(end) << 32;
    uint64_t until = 0;
    if (pos < endFx) {
      uint64_t dist = endFx - pos;
      if (whole != 0) {
        uint64_t d = dist >> 4, st = (uint64_t(whole) << 28) + (frac >> 4);
        until = (d + st - 1) / st;
      } else {
        until = (dist + frac - 1) / frac;
      }
    }
    if (frames < until) {
      qu_snd_mixSamples(frames, buf, v, step);
      return;
    }
    qu_snd_mixSamples(static_cast<uint32_t>(until), buf, v, step);
    if (v->loopsLeft == 0) {
      v->rate = 0;
      return;
    }
    buf += until;
    frames -= static_cast<uint32_t>(until);
    countLoop(v);
    // Fractions stay multiples of 16, so the run ends at or past the loop end; the guard keeps a
    // position that did not from wrapping below zero.
    v->position = v->position >= uint32_t(s->loopLength) ? v->position - uint32_t(s->loopLength)
                                                         : uint32_t(s->loopStart);
    // Mended: a step longer than the loop overshoots it by more than one pass.
    while (v->loopsLeft != 0 && v->position >= uint32_t(s->loopStart + s->loopLength)) {
      v->position -= uint32_t(s->loopLength);
      countLoop(v);
    }
  }
}

void mixStep(uint32_t rate, uint32_t* position, uint32_t* fraction, uint32_t divisor) {
  if (divisor == 0) return;
  uint32_t num = rate * 256;
  uint32_t q = num / divisor;
  uint32_t f = static_cast<uint32_t>((uint64_t(num % divisor) << 32) / divisor) & ~0xFu;
  uint64_t sum = uint64_t(*fraction) + f;
  *fraction = static_cast<uint32_t>(sum);
  *position += q + static_cast<uint32_t>(sum >> 32);
}

uint32_t mixVoices(Voice* head) {
  uint32_t n = mixConfig.voicesMixed;
  uint32_t i = 0;
  for (Voice* v = head; v; v = v->next, ++i) {
    if (!v->sample) continue;
    if (i < n) {
      if (v->rate != 0 && v->position < uint32_t(v->sample->length)) {
        qu_snd_mixOneVoice(mixConfig.framesPerPart, buffer(0), v);
        g_cleared[0] = false;
      }
      continue;
    }
    const SampleRecord* s = v->sample;
    mixStep(clampRate(v), &v->position, &v->fraction, mixConfig.divisor);
    checkLoop(v);
    while (v->loopsLeft != 0 && v->position >= uint32_t(s->loopStart + s->loopLength)) {
      v->position -= uint32_t(s->loopLength);
      countLoop(v);
    }
    if (v->position >= uint32_t(s->length)) v->rate = 0;
  }
  return 1;
}

uint32_t mixConvert(void* dest, uint32_t frames, uint32_t offset) {
  const int16_t* c = g_cleared[0] ? nullptr : buffer(0) + offset;
  const int16_t* l = g_cleared[1] ? nullptr : buffer(1) + offset;
  const int16_t* r = g_cleared[2] ? nullptr : buffer(2) + offset;
  auto at = [](const int16_t* p, uint32_t i) -> uint16_t { return p ? uint16_t(p[i]) : 0; };
  bool stereo = mixConfig.channelsM1 != 0;
  if (mixConfig.bits == 16) {
    auto* d = static_cast<uint8_t*>(dest);
    auto put = [&](uint16_t v) {
      *d++ = uint8_t(v);
      *d++ = uint8_t(v >> 8);
    };
    for (uint32_t i = 0; i < frames; ++i) {
      uint16_t ci = at(c, i);
      if (stereo) {
        put(uint16_t(ci + at(l, i)));
        put(uint16_t(ci + at(r, i)));
      } else {
        put(uint16_t(ci + at(l, i) + at(r, i)));
      }
    }
  } else {
    auto* d = static_cast<uint8_t*>(dest);
    for (uint32_t i = 0; i < frames; ++i) {
      uint16_t ci = at(c, i);
      if (stereo) {
        *d++ = uint8_t(uint16_t(ci + at(l, i)) >> 8) ^ 0x80;
        *d++ = uint8_t(uint16_t(ci + at(r, i)) >> 8) ^ 0x80;
      } else {
        *d++ = uint8_t(uint16_t(ci + at(l, i) + at(r, i)) >> 8) ^ 0x80;
      }
    }
  }
  return 1;
}

uint32_t mixPart(const PartDescriptor* part, VoiceTable* t) {
  if (!g_mixBlock || !part) return 0;
  g_master = t->masterVolume;
  mixReapVoices(t);
  mixPrioritize(t);
  mixClearBuffers();
  mixVoices(t->active);
  // The pieces never reach past one part of the mix buffers.
  uint32_t fpp = mixConfig.framesPerPart;
  uint32_t a = part->firstFrames < fpp ? part->firstFrames : fpp;
  if (part->first && a && !mixConvert(part->first, a, 0)) return 0;
  uint32_t b = part->secondFrames < fpp - a ? part->secondFrames : fpp - a;
  if (part->second && b && !mixConvert(part->second, b, a)) return 0;
  return 1;
}

const int16_t* mixCentreBuffer() { return g_mixBlock; }
