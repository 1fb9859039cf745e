// Sample banks: the 8 x 128 x 16 table of loaded samples, bank and program directory trees, the
// four sample file readers and the amplitude envelope the mixer ranks voices by.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sound/sound_local.h"
#include "platform/host/files.h"

namespace {

// Root of a three-level tree: bank, program, then an array of record pointers. Null at any level
// means empty; sampleStore() creates the lower arrays on first use. The tree owns the records in
// it: a loader builds one, fills it and hands it over through finish().
SampleBank g_banks{};

constexpr size_t kMaxFileBytes = size_t(64) << 20;  // no sample file of this system comes close

bool validSlot(int32_t bank, int32_t program, int32_t sample) {
  return bank >= 0 && bank < SND_BANKS && program >= 0 && program < SND_PROGRAMS && sample >= 0 &&
         sample < SND_SAMPLES;
}

// Succeeds with an empty vector for an empty file, so callers that need a header must check the
// size themselves. After a failure the vector's contents mean nothing.
bool readWhole(const char* path, std::vector<uint8_t>* out) {
  FILE* f = fsOpen(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long n = ok ? std::ftell(f) : -1;
  ok = ok && n >= 0 && size_t(n) <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(size_t(n));
    ok = n == 0 || std::fread(out->data(), 1, size_t(n), f) == size_t(n);
  }
  std::fclose(f);
  return ok;
}

// Little-endian whatever the host's byte order or the offset's alignment: 22 56 00 00 (hex) reads
// as 22050. The bounds are not checked here, so callers compare the file size first.
uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t rd16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Loop points are clamped into the data; a loop of length 0 runs from its start to the end.
void setLoop(SampleRecord* r, int64_t start, int64_t length) {
  if (start < 0) start = 0;
  if (start > r->length) start = r->length;
  if (length < 0) length = 0;
  // The start is already clamped, so the remainder can't be negative: 1000 samples with start 900
  // and length 300 give a loop of 100.
  if (length > r->length - start) length = r->length - start;
  r->loopStart = static_cast<int32_t>(start);
  r->loopLength = static_cast<int32_t>(length);
}

// The last steps every loader shares: envelope, loop default, store.
uint32_t finish(SampleRecord* r, int32_t bank, int32_t program, int32_t sample) {
  // The envelope reads the data as signed values, so sign flips and delta decoding must be done
  // before finish() is called.
  sampleEnvelope(r);
  if (r->loopLength == 0) r->loopLength = r->length - r->loopStart;
  if (!sampleStore(bank, program, sample, r)) {
    // A refused store leaves the record with the loader, so it is freed here.
    sampleRelease(r);
    return 0;
  }
  return 1;
}

// A new record for length samples of bits, or null (refused when not 8/16-bit). An empty sample
// loads: it never sounds, and refusing it would stop its program directory's loading.
SampleRecord* newSample(size_t length, uint32_t bits) {
  // The limit keeps the byte count within 31 bits, so neither the 32-bit allocation size nor the
  // signed length can overflow.
  if ((bits != 8 && bits != 16) || length > 0x7FFFFFFF / (bits / 8)) return nullptr;
  SampleRecord* r = sampleAlloc(static_cast<uint32_t>(length * (bits / 8)));
  if (!r) return nullptr;
  r->length = static_cast<int32_t>(length);
  r->bits = bits;
  return r;
}

void copyData(SampleRecord* r, const uint8_t* src) {
  size_t n = size_t(r->length) * (r->bits / 8);
  if (n == 0) return;  // an empty file has no buffer to copy from
  if (r->bits == 8) {
    std::memcpy(r->data, src, n);
  } else {
    auto* d = static_cast<int16_t*>(r->data);
    // Built from single bytes because the source may lie at an odd offset, such as 335 in a patch
    // file.
    for (int32_t i = 0; i < r->length; ++i) d[i] = static_cast<int16_t>(src[2 * i] | src[2 * i + 1] << 8);
  }
}

// Reads the decimal digits a name starts with. A name without digits also gives 0, and *digits
// tells the two apart: "007.wav" gives 7 with 3 digits, "a.wav" gives 0 with none.
uint32_t leadingNumber(const std::string& name, size_t* digits) {
  uint32_t v = 0;
  size_t i = 0;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) {
    if (v < 100000) v = v * 10 + uint32_t(name[i] - '0');  // capped: any such value is refused later
    ++i;
  }
  *digits = i;
  return v;
}

std::string joinPath(const char* dir, const std::string& name) {
  std::string p = dir;
  if (!p.empty() && p.back() != '\\' && p.back() != '/') p += '\\';
  return p + name;
}

// Frees a stored record. A voice still on it would go on reading freed memory: it ends instead.
void releaseStored(SampleRecord* r) {
  if (!r) return;
  // The voice stays linked in its list; just its sample and rate are cleared, before the memory
  // goes.
  for (Voice& v : sndVoiceTable.voices) {
    if (v.sample == r) {
      v.sample = nullptr;
      v.rate = 0;
    }
  }
  sampleRelease(r);
}

}  // namespace

// Clears the table without freeing what hangs below it, so sampleFreeAllBanks() must come first,
// as it does in sndInit().
SampleBank* sampleBankReset() {
  std::memset(&g_banks, 0, sizeof g_banks);
  return &g_banks;
}

// Header and sample data share one zeroed block, with data pointing just past the header. One free
// therefore releases both, and data must not be freed by itself.
SampleRecord* sampleAlloc(uint32_t dataBytes) {
  void* block = std::calloc(1, sizeof(SampleRecord) + size_t(dataBytes));
  if (!block) return nullptr;
  auto* r = static_cast<SampleRecord*>(block);
  r->data = static_cast<uint8_t*>(block) + sizeof(SampleRecord);
  r->loopStart = 0;
  return r;
}

// For records outside the table. A stored one goes through sampleFree(), which also detaches its
// voices and clears the slot.
void sampleRelease(SampleRecord* r) { std::free(r); }

SampleRecord* sampleFind(int32_t bank, int32_t program, int32_t sample) {
  if (!validSlot(bank, program, sample)) return nullptr;
  SampleBankPrograms b = g_banks.banks[bank];
  if (!b || !b[program]) return nullptr;
  return b[program][sample];
}

// On 1 the table owns r and the slot's former record has been freed; on 0 the caller still owns r.
// A bank array created before a later allocation fails stays in the tree and is freed with its
// bank.
uint32_t sampleStore(int32_t bank, int32_t program, int32_t sample, SampleRecord* r) {
  if (!validSlot(bank, program, sample)) return 0;
  SampleBankPrograms& b = g_banks.banks[bank];
  if (!b) {
    b = static_cast<SampleBankPrograms>(std::calloc(SND_PROGRAMS, sizeof(SampleProgram)));
    if (!b) return 0;
  }
  SampleProgram& p = b[program];
  if (!p) {
    p = static_cast<SampleProgram>(std::calloc(SND_SAMPLES, sizeof(SampleRecord*)));
    if (!p) return 0;
  }
  releaseStored(p[sample]);
  p[sample] = r;
  return 1;
}

uint32_t sampleFree(int32_t bank, int32_t program, int32_t sample) {
  // A found record proves that both directory levels exist, so the indexing below is valid.
  if (!sampleFind(bank, program, sample)) return 0;
  SampleRecord*& slot = g_banks.banks[bank][program][sample];
  releaseStored(slot);
  slot = nullptr;
  return 1;
}

uint32_t sampleFreeProgram(int32_t bank, int32_t program) {
  if (!validSlot(bank, program, 0) || !g_banks.banks[bank] || !g_banks.banks[bank][program]) return 0;
  SampleProgram& p = g_banks.banks[bank][program];
  // Empty slots are null, which releaseStored() accepts.
  for (int s = 0; s < SND_SAMPLES; ++s) releaseStored(p[s]);
  std::free(p);
  p = nullptr;
  return 1;
}

uint32_t sampleFreeBank(int32_t bank) {
  if (bank < 0 || bank >= SND_BANKS || !g_banks.banks[bank]) return 0;
  // Freed from the bottom up, because the pointers to each level are held in the array above it.
  for (int p = 0; p < SND_PROGRAMS; ++p) {
    if (g_banks.banks[bank][p]) sampleFreeProgram(bank, p);
  }
  std::free(g_banks.banks[bank]);
  g_banks.banks[bank] = nullptr;
  return 1;
}

uint32_t sampleFreeAllBanks() {
  for (int b = 0; b < SND_BANKS; ++b) sampleFreeBank(b);
  return 1;
}

// Converts between unsigned and signed samples by flipping the top bit, so the 8-bit midpoint 0x80
// becomes 0. The same call converts back; a depth other than 8 or 16 returns 0 with the data
// untouched.
uint32_t sampleFlipSign(SampleRecord* r) {
  if (r->bits == 8) {
    auto* d = static_cast<uint8_t*>(r->data);
    for (int32_t i = 0; i < r->length; ++i) d[i] ^= 0x80;
    return 1;
  }
  if (r->bits == 16) {
    auto* d = static_cast<uint16_t*>(r->data);
    for (int32_t i = 0; i < r->length; ++i) d[i] ^= 0x8000;
    return 1;
  }
  return 0;
}

uint32_t sampleEnvelopeStep(uint32_t n) {
  // 0 for n = 1 (2^32 does not fit) and, mended, for n = 0 instead of a division by zero.
  if (n <= 1) return 0;
  // The reciprocal of n as a 32-bit fraction, rounded down: n = 15 gives 286331153. Multiplying a
  // position by it and keeping the high word approximates position / n without a division.
  return static_cast<uint32_t>((uint64_t(1) << 32) / n);
}

// Measures activity as the mean absolute difference between neighbouring samples, in 64 equal
// segments, and scales the results to bytes. A constant signal therefore scores 0 however large
// its value.
uint32_t sampleEnvelope(SampleRecord* r) {
  auto value = [r](int32_t i) -> int32_t {
    return r->bits == 16 ? static_cast<const int16_t*>(r->data)[i]
                         : static_cast<const int8_t*>(r->data)[i];
  };
  int64_t seg[64] = {};
  // There is one pair fewer than there are samples: 1000 samples give 999 / 64 = 15 pairs a
  // segment, and the last 39 pairs are left out.
  int32_t n = r->length > 0 ? (r->length - 1) / 64 : 0;
  r->envelopeStep = sampleEnvelopeStep(static_cast<uint32_t>(n));
  if (n > 0) {
    for (int j = 0; j < 64; ++j) {
      int64_t sum = 0;
      // i + 1 reaches at most 64 * n, which is no more than length - 1, so the last read stays
      // inside the data.
      for (int32_t i = j * n; i < (j + 1) * n; ++i) sum += std::abs(value(i) - value(i + 1));
      // 8-bit results are brought to the 16-bit scale. Multiplying first keeps the fraction: a sum
      // of 40 over 15 pairs gives 682, not 2 * 256 = 512.
      seg[j] = r->bits == 8 ? sum * 256 / n : sum / n;
    }
  } else {
    // A sample shorter than 65 samples has no segments: every point is its mean activity (the
    // step is 0, so the mixer reads point 0 only).
    int64_t sum = 0;
    int32_t pairs = r->length - 1;
    for (int32_t i = 0; i < pairs; ++i) sum += std::abs(value(i) - value(i + 1));
    int64_t v = pairs > 0 ? (r->bits == 8 ? sum * 256 / pairs : sum / pairs) : 0;
    for (int j = 0; j < 64; ++j) seg[j] = v;
  }
  // One shift serves all 64 points, the smallest that fits the largest into a byte. A top of 3000
  // needs k = 4 (187), so envelopeShift becomes 4. Differences can't exceed 65535, so k is at most
  // 8 and envelopeShift stays within 0 to 8.
  int64_t top = 0;
  for (int64_t v : seg) top = v > top ? v : top;
  int k = 0;
  while ((top >> k) > 255) ++k;
  for (int j = 0; j < 64; ++j) r->envelope[j] = static_cast<uint8_t>(seg[j] >> k);
  r->envelopeShift = 8 - k;
  return 1;
}

uint32_t sampleLoadPatch(const char* path, int32_t bank, int32_t program, int32_t sample) {
  if (!validSlot(bank, program, sample)) return 0;
  std::vector<uint8_t> f;
  // The size check covers the fixed offsets read below and keeps f.size() - 335 from wrapping.
  if (!readWhole(path, &f) || f.size() < 335) return 0;
  // Twelve bytes are compared, so the zero after the text must match too.
  if (std::memcmp(f.data(), "GF1PATCH110\0", 12) != 0) return 0;
  size_t wave = rd32(f, 247);
  int64_t loopStart = rd32(f, 251), loopEnd = rd32(f, 255);
  uint32_t rate = rd16(f, 259);
  uint8_t modes = f[294];
  if (wave > f.size() - 335) return 0;
  uint32_t bits = (modes & 1) ? 16 : 8;
  size_t length = bits == 16 ? wave / 2 : wave;
  SampleRecord* r = newSample(length, bits);
  if (!r) return 0;
  copyData(r, f.data() + 335);
  r->rate = rate;
  // Loop points are stored as byte offsets: 2000 to 6000 in a 16-bit patch becomes start 1000,
  // length 2000.
  if (bits == 16) {
    loopStart /= 2;
    loopEnd /= 2;
  }
  setLoop(r, loopStart, loopEnd - loopStart);
  // Bit 1 of the modes marks unsigned data, which is made signed before finish() measures it.
  if (modes & 2) sampleFlipSign(r);
  return finish(r, bank, program, sample);
}

// Reads one sample from fixed offsets, with its data at 338. Unlike a patch, the file gives the
// loop as start and length, both in bytes.
uint32_t sampleLoadXi(const char* path, int32_t bank, int32_t program, int32_t sample) {
  if (!validSlot(bank, program, sample)) return 0;
  std::vector<uint8_t> f;
  if (!readWhole(path, &f) || f.size() < 338) return 0;
  size_t bytes = rd32(f, 298);
  int64_t loopStart = rd32(f, 302), loopLength = rd32(f, 306);
  uint32_t bits = (f[312] & 0x10) ? 16 : 8;
  if (bytes > f.size() - 338) return 0;
  size_t length = bits == 16 ? bytes / 2 : bytes;
  SampleRecord* r = newSample(length, bits);
  if (!r) return 0;
  copyData(r, f.data() + 338);
  r->rate = 22050;
  if (bits == 16) {
    loopStart /= 2;
    loopLength /= 2;
  }
  setLoop(r, loopStart, loopLength);
  // The data is stored as differences, and the running sum restores it in place. The sum must wrap
  // at the sample width: 8-bit steps 250 and 10 give 250 and then 4.
  if (bits == 8) {
    auto* d = static_cast<uint8_t*>(r->data);
    uint8_t acc = 0;
    for (int32_t i = 0; i < r->length; ++i) d[i] = acc = uint8_t(acc + d[i]);
  } else {
    auto* d = static_cast<uint16_t*>(r->data);
    uint16_t acc = 0;
    for (int32_t i = 0; i < r->length; ++i) d[i] = acc = uint16_t(acc + d[i]);
  }
  return finish(r, bank, program, sample);
}

// The whole file is sample data, with no header to check. The bytes are taken as signed, since no
// flip is made, and the loop covers the full length.
uint32_t sampleLoadRaw8(const char* path, int32_t bank, int32_t program, int32_t sample) {
  if (!validSlot(bank, program, sample)) return 0;
  std::vector<uint8_t> f;
  if (!readWhole(path, &f)) return 0;
  SampleRecord* r = newSample(f.size(), 8);
  if (!r) return 0;
  copyData(r, f.data());
  r->rate = 22050;
  setLoop(r, 0, r->length);
  return finish(r, bank, program, sample);
}

// Walks the chunks and merely notes what it finds, so "fmt ", "data" and "smpl" may come in any
// order. The record is built after the walk, once format and data are both known.
uint32_t sampleLoadWav(const char* path, int32_t bank, int32_t program, int32_t sample) {
  if (!validSlot(bank, program, sample)) return 0;
  std::vector<uint8_t> f;
  if (!readWhole(path, &f) || f.size() < 12) return 0;
  if (std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0) return 0;
  uint64_t riffSize = rd32(f, 4);
  bool haveFmt = false, haveData = false;
  uint16_t tag = 0, channels = 0, bitsPerSample = 0;
  uint32_t rate = 0;
  size_t dataAt = 0, dataBytes = 0;
  uint32_t loopCount = 0;
  int64_t loopStart = 0, loopEnd = 0;
  bool haveLoop = false;
  uint64_t consumed = 0;  // bytes after "WAVE"
  // The RIFF size also counts the 4 bytes of "WAVE", hence the + 4. A 16-byte "fmt " and 100 bytes
  // of data give a RIFF size of 136, and the walk ends at consumed = 24 + 108 = 132.
  while (consumed + 4 < riffSize) {
    size_t at = 12 + size_t(consumed);
    if (at + 8 > f.size()) return 0;  // the RIFF size promises a chunk the file does not hold
    size_t size = rd32(f, at + 4);
    size_t body = at + 8;
    if (size > f.size() - body) return 0;  // a chunk running past the end of the file
    const uint8_t* id = f.data() + at;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (size < 16) return 0;
      tag = rd16(f, body);
      channels = rd16(f, body + 2);
      rate = rd32(f, body + 4);
      bitsPerSample = rd16(f, body + 14);
      haveFmt = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      dataAt = body;
      dataBytes = size;
      haveData = true;
    } else if (std::memcmp(id, "smpl", 4) == 0) {
      // The loop count and the first loop's points are each read just when the chunk is long
      // enough to hold them; further loops are ignored.
      if (size >= 32) loopCount = rd32(f, body + 28);
      if (size >= 52) {
        loopStart = rd32(f, body + 44);
        loopEnd = rd32(f, body + 48);
        haveLoop = true;
      }
    }
    consumed += 8 + uint64_t(size);
    // Chunks start at even offsets: one with 5 bytes of data takes 8 + 5 = 13 and a pad byte.
    if (consumed & 1) consumed++;
  }
  if (!haveFmt || !haveData || tag != 1 || channels != 1) return 0;
  // Rounds up to whole bytes, so 12-bit samples are handled as 16-bit ones.
  uint32_t bits = (uint32_t(bitsPerSample) + 7) / 8 * 8;
  if (bits != 8 && bits != 16) return 0;  // only 8- and 16-bit samples can be mixed
  SampleRecord* r = newSample(dataBytes * 8 / bits, bits);
  if (!r) return 0;
  copyData(r, f.data() + dataAt);
  r->rate = rate;
  if (loopCount != 0 && haveLoop)
    setLoop(r, loopStart, loopEnd - loopStart);
  else
    setLoop(r, 0, r->length);
  // WAV stores 8-bit samples unsigned but 16-bit ones signed, so the flip applies to 8-bit data
  // alone.
  if (bits == 8) sampleFlipSign(r);
  return finish(r, bank, program, sample);
}

// Replaces the program's contents with the numbered files of a directory. The old samples go
// first, so they are lost even if loading fails. If two files share a number, the one listed later
// stays.
uint32_t sampleLoadProgram(const char* dir, int32_t bank, int32_t program) {
  if (!validSlot(bank, program, 0) || !dir) return 0;
  sampleFreeProgram(bank, program);
  std::vector<FsDirEntry> entries;
  if (!fsListDir(dir, &entries)) return 1;  // a missing directory is empty
  for (const FsDirEntry& e : entries) {
    if (e.hidden || e.system || e.directory) continue;
    size_t digits;
    uint32_t number = leadingNumber(e.name, &digits);
    if (digits == 0 || number >= SND_SAMPLES) continue;  // the slot list has 16 entries
    // The extension runs from the first dot, so "3.kick.wav" yields ".KICK.WAV" and is skipped.
    size_t dot = e.name.find('.');
    std::string ext = dot == std::string::npos ? "" : e.name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string path = joinPath(dir, e.name);
    int32_t s = static_cast<int32_t>(number);
    uint32_t ok;
    if (ext == ".WAV")
      ok = sampleLoadWav(path.c_str(), bank, program, s);
    else if (ext == ".PAT")
      ok = sampleLoadPatch(path.c_str(), bank, program, s);
    else if (ext == ".RW8")
      ok = sampleLoadRaw8(path.c_str(), bank, program, s);
    else if (ext == ".XI")
      ok = sampleLoadXi(path.c_str(), bank, program, s);
    else
      continue;
    // The first file that fails ends the loading; samples stored before it remain.
    if (!ok) return 0;
  }
  return 1;
}

uint32_t sampleLoadBank(const char* dir, int32_t bank) {
  if (bank < 0 || bank >= SND_BANKS || !dir) return 0;
  sampleFreeBank(bank);
  // Trailing separators are cut before listing, and joinPath() puts one back for each program
  // directory.
  std::string base = dir;
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  std::vector<FsDirEntry> entries;
  if (!fsListDir(base.c_str(), &entries)) return 1;
  for (const FsDirEntry& e : entries) {
    if (!e.directory || e.name.empty() || e.name[0] == '.') continue;
    size_t digits;
    uint32_t program = leadingNumber(e.name, &digits);
    if (program >= SND_PROGRAMS) continue;
    // The result is ignored, so a failing program directory doesn't stop the others. Two
    // directories with the same number don't merge: the later one frees the earlier one's samples.
    sampleLoadProgram(joinPath(base.c_str(), e.name).c_str(), bank, static_cast<int32_t>(program));
  }
  return 1;
}
