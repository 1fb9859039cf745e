// demo-sound: loads the demo banks and plays a looping engine that revs up and down, menu sounds
// and crashes on top. Through SDL2 it is heard; headless it is written to a WAV file.
//   demo-sound [--seconds N] [--out FILE] [--data DIR] [--headless]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "datakit/bytes.h"
#include "datakit/wav.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_local.h"
#include "platform/dsound/dsound.h"
#include "platform/host/files.h"
#include "platform/host/options.h"

namespace {

struct Demo {
  VoiceHandle engine1 = 0, engine2 = 0, roll = 0;
  int nextEvent = 0;
};

SoundRequest req(int bank, int program, int sample, int loops, int volume, int rate) {
  SoundRequest r;
  sndRequestDefaults(&r);
  r.bank = bank;
  r.program = program;
  r.sample = sample;
  r.loopCount = loops;
  r.volume = volume;
  r.rate = rate;
  return r;
}

void play(const SoundRequest& r) { sndPlay(&r); }

// What sounds at time t (ms): the engine follows a rev curve; one-shots come on a timetable.
void drive(Demo& d, int ms) {
  double revs = 20 + 70 * (0.5 - 0.5 * std::cos(ms / 1000.0 * 1.3));  // 20..90, like 2 x revs
  int i = int(revs);
  if (Voice* v = sndVoice(d.engine1)) {
    v->rate = uint32_t((-12 + i * 82 / 199) * 600 + 20000);
    v->volume = 0xB000;
  }
  if (Voice* v = sndVoice(d.engine2)) {
    v->rate = uint32_t((-6 + i * 96 / 199) * 600 + 20000);
    v->volume = int32_t(i * 60 / 199 * 650);
  }
  if (Voice* v = sndVoice(d.roll)) {
    v->rate = uint32_t(16384 + 100 * revs);
    v->volume = 0x3000;
  }
  struct Event { int ms; int bank, program, sample, volume, rate; };
  static const Event events[] = {
      {0, 0, 0, 3, 65000, 22050},     // intro jingle (front end bank)
      {1600, 0, 0, 0, 50000, 22000},  // select
      {2000, 0, 0, 1, 50000, 22000},  // move
      {2400, 0, 0, 2, 65000, 22000},  // refusal
      {3000, 1, 2, 1, 0xC000, 22000}, // knock
      {3500, 1, 3, 0, 0xA000, 22000}, // turbo
      {4200, 1, 2, 5, 0x10000, 22000},
      {4600, 1, 4, 2, 0xD000, 22000}, // gear change
  };
  while (d.nextEvent < int(sizeof events / sizeof events[0]) && events[d.nextEvent].ms <= ms) {
    const Event& e = events[d.nextEvent++];
    play(req(e.bank, e.program, e.sample, 0, e.volume, e.rate));
  }
}

bool loadBanks() {
  // Bank 0: the front end's; bank 1: the race's general programs (0..4); bank 2: a car's engine.
  if (!sampleLoadBank("marvolin\\data\\sound\\", 0)) return false;
  const char* general[5] = {"GENERAL\\SOUND\\ROLL", "GENERAL\\SOUND\\SKID", "GENERAL\\SOUND\\COLL",
                            "GENERAL\\SOUND\\BOOST", "GENERAL\\SOUND\\DIV"};
  for (int p = 0; p < 5; ++p)
    if (!sampleLoadProgram(general[p], 1, p)) return false;
  if (!sampleLoadProgram("CARS\\COMPACT\\SOUND", 2, 0)) return false;
  return sampleFind(0, 0, 3) && sampleFind(2, 0, 0) && sampleFind(2, 0, 1) && sampleFind(1, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-sound";
  options.summary = "Plays a demo sound bank through the audio device, or (headless) writes it to a WAVE file.";
  options.options = {
      {"seconds", "N", "how long (default 6)", true, 1, 3600},
      {"out", "FILE", "headless: the WAVE file (default demo-sound.wav)"},
      {"data", "DIR", "data root (default: the working directory)"},
      {"headless", "", "no audio device: write the sound to --out"},
  };
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (const char* data = optionValue("data")) fsSetRoot(fsMapHostPath(data));
  int seconds = optionInt("seconds", 6);
  std::string out = optionValue("out") ? optionValue("out") : "demo-sound.wav";
  bool headless = dsoundBackend() == DsBackend::Fake;
  if (headless) dsFakeReset();
  std::printf("demo-sound: %s\n", headless ? "headless (written to a file)" : "through the audio device");

  SoundSetup setup{5, 100, 6};
  if (!sndInit(&setup)) {
    std::fprintf(stderr, "demo-sound: the sound system did not start\n");
    return 1;
  }
  if (sndIsSilent()) {
    std::fprintf(stderr, "demo-sound: no audio device could be opened\n");
    sndExit();
    return 1;
  }
  if (!loadBanks()) {
    std::fprintf(stderr, "demo-sound: the demo banks are missing (run it inside the demo data tree)\n");
    sndExit();
    return 1;
  }
  Demo d;
  SoundRequest loop = req(2, 0, 0, -1, 0x10000, 5000);
  d.engine1 = sndPlay(&loop);
  loop.sample = 1;
  d.engine2 = sndPlay(&loop);
  SoundRequest roll = req(1, 0, 0, -1, 0, 5000);
  d.roll = sndPlay(&roll);
  drive(d, 0);
  sndUpdate();

  if (!headless) {
    auto t0 = std::chrono::steady_clock::now();
    for (;;) {
      int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
      if (ms >= seconds * 1000) break;
      drive(d, ms);
      sndUpdate();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("demo-sound: played %d s through the audio device\n", seconds);
    sndExit();
    return 0;
  }

  // Headless: the fake device's play cursor is moved one part at a time, and every part it passes
  // over (written a latency earlier) goes into the file.
  const SoundOutputFormat& f = dsoundFormat();
  uint32_t align = (f.channelsM1 + 1) * (f.bytesM1 + 1);
  uint32_t part = f.framesPerPart * align;
  std::vector<uint8_t> pcm;
  for (uint32_t ms = 0; ms < uint32_t(seconds) * 1000; ms += 10) {
    std::vector<uint8_t>& ring = *dsFakeBufferBytes();
    uint32_t p = dsFakePlayCursor();
    for (uint32_t i = 0; i < part; ++i) pcm.push_back(ring[(p + i) % ring.size()]);
    dsFakeAdvance(part);
    drive(d, int(ms));
    sndUpdate();
  }
  sndExit();
  datakit::WavFile w;
  w.channels = uint16_t(f.channelsM1 + 1);
  w.rate = f.rate;
  w.bits = uint16_t(f.bits);
  w.data = pcm;
  if (!datakit::writeFile(out, datakit::wavFile(w))) {
    std::fprintf(stderr, "demo-sound: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("demo-sound: wrote %d s of sound to %s\n", seconds, out.c_str());
  return 0;
}
