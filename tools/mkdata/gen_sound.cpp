// The demo sound banks, synthesized: the race's general programs, each track's and each car's
// sounds (with ENGINE.INF), and the front end's bank. Every sample format the engine reads is
// used somewhere, and every file is a fraction of a second long so that the tree stays small.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/bank.h"
#include "datakit/engineinf.h"
#include "datakit/bytes.h"
#include "datakit/gf1.h"
#include "datakit/rw8.h"
#include "datakit/wav.h"
#include "datakit/xi.h"
#include "engine/core/maths.h"
#include "tools/mkdata/generators.h"

namespace {

namespace fs = std::filesystem;

const char* const kTracks[7] = {"CANADA", "USA", "CARIB", "BRAZIL", "AUSTRIA", "ICELAND", "JAPAN"};
const char* const kModels[11] = {"COMPACT", "ROADSTER", "OFFROAD", "COP",    "MUSCLE", "SCHOOL",
                                 "VAN",     "BUBBLE",   "TRUCK",   "PICKUP", "STOCKCAR"};

// The host folder of a data path, reusing folders that exist under another letter case so that
// generators naming the same folder differently still share it.
std::string folder(const std::string& root, const std::string& dataPath) {
  fs::path p = root;
  size_t i = 0;
  while (i < dataPath.size()) {
    size_t j = dataPath.find('\\', i);
    if (j == std::string::npos) j = dataPath.size();
    std::string comp = dataPath.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string use = comp;
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      for (const auto& e : fs::directory_iterator(p, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() == comp.size() &&
            std::equal(n.begin(), n.end(), comp.begin(), [](char a, char b) {
              return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
          use = n;
          break;
        }
      }
    }
    p /= use;
  }
  return p.string();
}

// A small deterministic noise source (the files must not change between runs).
struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed) : s(seed * 2654435761u + 1) {}
  double next() {
    s = s * 1664525u + 1013904223u;
    return (double(s >> 8) / double(1u << 24)) * 2.0 - 1.0;
  }
};

// Sample values in -1..1, synthesized per kind.
std::vector<double> tone(size_t n, double rate, double freq, double decay, double harmonics, uint32_t seed,
                         double noise) {
  std::vector<double> v(n);
  Noise nz(seed);
  double lp = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = double(i) / rate;
    double env = decay > 0 ? std::exp(-t * decay) : 1.0;
    double x = std::sin(2 * kPi * freq * t) + harmonics * std::sin(4 * kPi * freq * t + 0.5);
    lp = lp * 0.7 + nz.next() * 0.3;
    v[i] = env * ((1 - noise) * x / (1 + harmonics) + noise * lp * 2.0);
  }
  return v;
}

std::vector<int8_t> to8(const std::vector<double>& v, double gain = 0.9) {
  std::vector<int8_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = int8_t(std::clamp(v[i] * gain * 127.0, -127.0, 127.0));
  return out;
}
std::vector<int16_t> to16(const std::vector<double>& v, double gain = 0.9) {
  std::vector<int16_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = int16_t(std::clamp(v[i] * gain * 32767.0, -32767.0, 32767.0));
  return out;
}

// Files of each format, all at 22050 Hz unless said.
std::vector<uint8_t> wav8(const std::vector<double>& v, bool loop, uint32_t rate = 22050) {
  datakit::WavFile w;
  w.bits = 8;
  w.rate = rate;
  w.data = datakit::wavPcm8(to8(v));
  w.sampler = loop;
  w.loopStart = 0;
  w.loopEnd = uint32_t(v.size());
  return datakit::wavFile(w);
}
std::vector<uint8_t> wav16(const std::vector<double>& v, bool loop) {
  datakit::WavFile w;
  w.bits = 16;
  w.data = datakit::wavPcm16(to16(v));
  w.sampler = loop;
  w.loopEnd = uint32_t(v.size());
  return datakit::wavFile(w);
}
std::vector<uint8_t> pat(const std::vector<double>& v, bool loop) {
  datakit::Gf1Wave g;
  for (int8_t s : to8(v)) g.data.push_back(uint8_t(s) ^ 0x80);  // stored unsigned
  g.modes = 2 | (loop ? 4 : 0);
  g.loopStart = 0;
  g.loopEnd = loop ? uint32_t(v.size()) : 0;
  g.rate = 22050;
  return datakit::gf1Patch(g);
}
std::vector<uint8_t> xi(const std::vector<double>& v, bool loop) {
  datakit::XiSample x;
  for (int8_t s : to8(v)) x.values.push_back(s);
  x.loopType = loop ? 1 : 0;
  x.loopLength = loop ? uint32_t(v.size()) : 0;
  return datakit::xiInstrument(x);
}

std::string num(int n, const char* name, const char* ext) { return std::to_string(n) + name + ext; }

// The five general programs.
std::vector<datakit::BankFile> rollProgram() {
  std::vector<datakit::BankFile> f;
  for (int s = 0; s < 16; ++s)  // rolling noise: short seamless noise loops
    f.push_back({num(s, "ROLL", ".RW8"), datakit::rw8Raw(to8(tone(1800, 22050, 90 + 15 * s, 0, 0.3, 100 + s, 0.8), 0.6))});
  return f;
}
std::vector<datakit::BankFile> skidProgram() {
  std::vector<datakit::BankFile> f;
  for (int s = 0; s < 16; ++s)  // squeals, looping
    f.push_back({num(s, "SKID", ".WAV"), wav8(tone(2000, 22050, 1100 + 40 * s, 0, 0.5, 200 + s, 0.35), true)});
  return f;
}
std::vector<datakit::BankFile> collProgram() {
  std::vector<datakit::BankFile> f;
  for (int s = 0; s < 16; ++s)  // knocks, crashes and crackles: decaying noise bursts
    f.push_back({num(s, "COLL", ".PAT"), pat(tone(3300, 22050, 70 + 25 * s, 14 + s, 0.6, 300 + s, 0.7), false)});
  return f;
}
std::vector<datakit::BankFile> boostProgram() {
  std::vector<datakit::BankFile> f;
  for (int s = 0; s < 16; ++s) {
    bool siren = s == 3;  // the police car's siren is played with one loop pass
    std::vector<double> v = siren ? tone(4400, 22050, 700, 0, 0.8, 400, 0.0) : tone(3300, 22050, 180 + 30 * s, 6, 0.4, 400 + s, 0.5);
    f.push_back({num(s, siren ? "SIREN" : "TURBO", ".XI"), xi(v, siren)});
  }
  return f;
}
std::vector<datakit::BankFile> divProgram() {
  std::vector<datakit::BankFile> f;
  for (int s = 0; s < 16; ++s) {
    bool loop = s == 4;  // the ghost car's engine
    std::vector<double> v = loop ? tone(2205, 22050, 100, 0, 0.7, 500, 0.1) : tone(2600, 22050, 440 + 110 * s, 10, 0.2, 500 + s, 0.05);
    f.push_back({num(s, loop ? "GHOST" : "FX", ".WAV"), wav16(v, loop)});
  }
  return f;
}

// A track's own sounds: rain and the zone sound loop, drops and thunder are one-shots, and the
// ambient sources (sample = placement kind - 400) loop.
std::vector<datakit::BankFile> trackProgram(int track) {
  std::vector<datakit::BankFile> f;
  for (int s = 0; s < 16; ++s) {
    bool oneShot = s == 1 || s == 2;
    std::vector<double> v = s == 2 ? tone(4400, 11025, 40, 2.5, 0.3, 600 + track, 0.9)
                                   : tone(oneShot ? 1500 : 1100, 11025, 150 + 37 * s + 11 * track, oneShot ? 20 : 0, 0.3,
                                          600 + 16 * track + s, s == 0 ? 0.95 : 0.4);
    if (s == 0 || s == 2 || oneShot)
      f.push_back({num(s, "WTHR", ".WAV"), wav8(v, !oneShot || s == 2, 11025)});
    else
      f.push_back({num(s, "AMB", ".WAV"), wav8(v, true, 11025)});
  }
  return f;
}

// A car's engine: two seamless loops (a whole number of periods) and ENGINE.INF, four tables of
// 200 signed bytes (voice-1 pitch, voice-1 volume, voice-2 pitch, voice-2 volume) by 2 x revs.
std::vector<datakit::BankFile> carProgram(int model) {
  std::vector<datakit::BankFile> f;
  // Heavier cars sound deeper: the base pitch falls with the model's mass (500..1000).
  static const int kMass[11] = {500, 570, 750, 570, 600, 1000, 1000, 500, 1000, 600, 500};
  double base = 130 - kMass[model] * 0.075 + (model % 3) * 2;
  size_t n1 = size_t(std::lround(22050.0 / base * 8)), n2 = size_t(std::lround(22050.0 / (base * 2) * 16));
  std::vector<double> e1(n1), e2(n2);
  for (size_t i = 0; i < n1; ++i) {
    double t = 2 * kPi * 8 * double(i) / double(n1);
    e1[i] = 0.6 * std::sin(t) + 0.3 * std::sin(2 * t) + 0.1 * std::sin(3 * t + 1);
  }
  for (size_t i = 0; i < n2; ++i) {
    double t = 2 * kPi * 16 * double(i) / double(n2);
    e2[i] = 0.5 * std::sin(t) + 0.5 * ((std::fmod(t, 2 * kPi) < kPi) ? 0.4 : -0.4);
  }
  f.push_back({"0ENGINE.RW8", datakit::rw8Raw(to8(e1))});
  f.push_back({"1ENGINE.RW8", datakit::rw8Raw(to8(e2, 0.7))});
  const int low = -12 + (model % 4) * 2;
  datakit::EngineTables inf;
  inf.voice1Pitch = datakit::engineRamp(low, 70);
  inf.voice1Volume = datakit::engineRamp(70, 100);
  inf.voice2Pitch = datakit::engineRamp(low / 2, 90);
  inf.voice2Volume = datakit::engineRamp(0, 60);
  f.push_back({"ENGINE.INF", datakit::engineInfFile(inf)});
  return f;
}

// The front end's menu sounds: select, move, refusal and the intro jingle.
std::vector<datakit::BankProgram> menuBank() {
  std::vector<double> jingle;
  const double notes[8] = {523.25, 659.25, 783.99, 1046.5, 783.99, 880.0, 987.77, 1046.5};
  // The phrase repeats for the whole intro (36 s).
  while (jingle.size() < 36 * 22050)
    for (double freq : notes) {
      std::vector<double> v = tone(4000, 22050, freq, 3, 0.35, 700, 0.0);
      jingle.insert(jingle.end(), v.begin(), v.end());
    }
  return {{"0MENU",
           {{"0SELECT.WAV", wav16(tone(2400, 22050, 880, 18, 0.3, 701, 0.0), false)},
            {"1MOVE.RW8", datakit::rw8Raw(to8(tone(1200, 22050, 1320, 30, 0.1, 702, 0.0), 0.7))},
            {"2REFUSE.PAT", pat(tone(3000, 22050, 110, 8, 0.9, 703, 0.1), false)},
            {"3INTRO.WAV", wav8(jingle, false)}}}};
}

bool generateSound(const std::string& root) {
  using datakit::writeProgramDir;
  struct Program {
    const char* name;
    std::vector<datakit::BankFile> (*fn)();
  };
  const Program general[] = {{"ROLL", rollProgram}, {"SKID", skidProgram}, {"COLL", collProgram},
                             {"BOOST", boostProgram}, {"DIV", divProgram}};
  for (const Program& p : general) {
    if (!writeProgramDir(folder(root, std::string("GENERAL\\SOUND\\") + p.name), p.fn())) return false;
  }
  for (int t = 0; t < 7; ++t) {
    if (!writeProgramDir(folder(root, std::string("LEVELS\\") + kTracks[t] + "\\SOUND"), trackProgram(t)))
      return false;
  }
  for (int m = 0; m < 11; ++m) {
    if (!writeProgramDir(folder(root, std::string("CARS\\") + kModels[m] + "\\SOUND"), carProgram(m)))
      return false;
  }
  return datakit::writeBankDir(folder(root, "marvolin\\data\\sound"), menuBank());
}

}  // namespace

QX_MKDATA_GENERATOR("sound", 60, generateSound);
