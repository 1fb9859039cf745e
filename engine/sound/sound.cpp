// The sound interface: start and stop, the per-frame feed of the output, and the voices.
#include <cstring>

#include "engine/sound/sound_local.h"

uint32_t sndLatencyParts = 0;

namespace {
int32_t g_state = -1;  // -1 not started, 1 running, 0 paused
bool g_silent = false;
uint16_t g_generation[SND_VOICES];

void copyFormat(const SoundOutputFormat& f, uint32_t voicesMixed) {
  mixConfig.rate = f.rate;
  mixConfig.bits = f.bits;
  mixConfig.channelsM1 = f.channelsM1;
  mixConfig.framesPerPart = f.framesPerPart;
  mixConfig.bytesM1 = f.bytesM1;
  mixConfig.voicesMixed = voicesMixed;
}

bool sameFormat(const SoundOutputFormat& f) {
  return mixConfig.rate == f.rate && mixConfig.bits == f.bits &&
         mixConfig.channelsM1 == f.channelsM1 && mixConfig.framesPerPart == f.framesPerPart;
}
}  // namespace

uint32_t sndInit(const SoundSetup* setup) {
  if (g_state != -1 || !setup) return 0;
  // Mended: banks loaded while the module was stopped are freed, not forgotten.
  sampleFreeAllBanks();
  sampleBankReset();
  sndLatencyParts = setup->latencyParts;
  g_state = 1;
  g_silent = false;
  if (!dsoundOpen()) {
    g_silent = true;
    return 1;
  }
  copyFormat(dsoundFormat(), setup->voicesMixed & 0xFFFF);
  if (!mixInit()) {
    sampleFreeAllBanks();
    dsoundClose();
    g_state = -1;  // mended: a failed start leaves the module stopped, so it can start again
    return 0;
  }
  mixVoiceTableInit(&sndVoiceTable);
  std::memset(g_generation, 0, sizeof g_generation);
  return 1;
}

uint32_t sndUpdate() {
  if (g_state == -1) return 0;
  if (g_silent) return 1;
  while (const PartDescriptor* part = dsoundNextPart()) {
    mixPart(part, &sndVoiceTable);
    dsoundCommitPart();
  }
  return 1;
}

uint32_t sndExit() {
  if (g_state == -1) return 0;
  if (!g_silent) {
    dsoundClose();
    mixFree();
  }
  sampleFreeAllBanks();
  g_state = -1;
  g_silent = false;
  return 1;
}

uint32_t sndSilence() {
  if (g_state == -1) return 0;
  return dsoundFlush();
}

uint32_t sndPause() {
  if (!g_silent && g_state == 1) {
    dsoundClose();
    g_state = 0;
  }
  return 1;
}

uint32_t sndResume() {
  if (!g_silent && g_state == 0) {
    if (dsoundOpen() && !sameFormat(dsoundFormat())) {
      // Mended: the device may come back in another format; the mix buffers and the
      // conversion follow it, and without them the module goes silent.
      copyFormat(dsoundFormat(), mixConfig.voicesMixed);
      if (!mixInit()) {
        dsoundClose();
        mixFree();
        g_silent = true;
      }
    }
    g_state = 1;
  }
  return 1;
}

uint32_t sndRequestDefaults(SoundRequest* r) {
  *r = SoundRequest{};
  r->volume = 0x10000;
  return 1;
}

VoiceHandle sndPlay(const SoundRequest* r) {
  if (g_state == -1 || g_silent || !r) return 0;
  SampleRecord* s = sampleFind(r->bank, r->program, r->sample);  // refuses indices out of range
  if (!s) return 0;
  VoiceTable& t = sndVoiceTable;
  if (t.freeCount <= 0) return 0;
  Voice* v = t.freeStack[--t.freeCount];
  v->sample = s;
  v->position = 0;
  v->fraction = 0;
  v->volume = r->volume;
  uint32_t rate = r->rate != 0 ? static_cast<uint32_t>(r->rate) : s->rate;
  if (r->rate < 0) rate = SND_MAX_RATE;  // a negative rate read as unsigned is huge
  v->rate = rate > SND_MAX_RATE ? SND_MAX_RATE : rate;
  v->loopsLeft = r->loopCount;
  v->priorityBias = r->priorityBias;
  v->keep = static_cast<uint32_t>(r->keep);
  v->next = t.active;
  t.active = v;
  uint32_t index = static_cast<uint32_t>(v - t.voices);
  uint16_t g = static_cast<uint16_t>(g_generation[index] + 1);
  if (g == 0) g = 1;
  g_generation[index] = g;
  return (index << 16) | g;
}

Voice* sndVoice(VoiceHandle h) {
  if (h == 0 || g_silent || g_state == -1) return nullptr;
  uint32_t index = h >> 16;
  if (index >= SND_VOICES || g_generation[index] != (h & 0xFFFF)) return nullptr;
  return &sndVoiceTable.voices[index];
}

uint32_t sndMasterVolume(int32_t volume) {
  if (volume < 0 || volume > 0x10000 || g_silent || g_state == -1) return 0;
  sndVoiceTable.masterVolume = volume;
  return 1;
}

int32_t sndState() { return g_state; }
bool sndIsSilent() { return g_silent; }
int sndFreeVoices() { return sndVoiceTable.freeCount; }
int sndActiveVoices() {
  int n = 0;
  for (Voice* v = sndVoiceTable.active; v && n <= SND_VOICES; v = v->next) n++;
  return n;
}
