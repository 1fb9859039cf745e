// Reading the simulated disc: a folder of CD-format WAVE track files.
#include <cstdio>
#include <cstring>

#include "platform/host/files.h"
#include "platform/winmm/winmm.h"

namespace {

// Put together byte by byte, lowest first, so the result is the same on a host of either byte
// order; the unsigned bytes keep a value such as 0x80 from spreading its sign upward.
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// One CD frame is 1/75 second: 44100 samples * 2 channels * 2 bytes / 75 = 2352.
constexpr uint32_t kBytesPerFrame = 2352;

}  // namespace

// Finds the playable part of one track file. The outputs are written only on success, so the
// caller's values survive a refusal.
bool cdWaveInfo(const std::string& hostPath, uint64_t* dataOffset, uint64_t* dataBytes,
                uint32_t* frames) {
  FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (!f) return false;
  bool ok = false, haveFmt = false;
  unsigned char head[12];
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    std::rewind(f);
    if (size >= 12 && std::fread(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
      uint64_t at = 12;
      // A bounded walk over the chunks: a hostile size cannot make it loop or read past the end.
      for (int guard = 0; guard < 64 && at + 8 <= uint64_t(size); ++guard) {
        unsigned char ch[8];
        if (std::fseek(f, long(at), SEEK_SET) != 0 || std::fread(ch, 1, 8, f) != 8) break;
        const uint32_t len = le32(ch + 4);
        // 64-bit, so adding a chunk length near 4 GiB cannot wrap round and send the walk
        // backwards.
        const uint64_t body = at + 8;
        if (std::memcmp(ch, "fmt ", 4) == 0) {
          unsigned char fmt[16];
          if (len < 16 || std::fread(fmt, 1, 16, f) != 16) break;
          // Only the sample format of an audio CD is accepted.
          haveFmt = le16(fmt) == 1 && le16(fmt + 2) == 2 && le32(fmt + 4) == 44100 &&
                    le16(fmt + 14) == 16;
          if (!haveFmt) break;
        } else if (std::memcmp(ch, "data", 4) == 0) {
          // The format must come before the samples; a data chunk met first refuses the file.
          if (!haveFmt) break;
          const uint64_t avail = uint64_t(size) - body;
          // A chunk claiming more than the file holds is cut to what is there.
          const uint64_t bytes = len < avail ? len : avail;
          // A partial last frame is dropped: 5000 bytes give 2 frames, 4704 bytes.
          const uint64_t whole = bytes / kBytesPerFrame;
          if (whole == 0 || whole > 100u * 60 * 75) break;  // nothing to play, or beyond a disc
          *dataOffset = body;
          *dataBytes = whole * kBytesPerFrame;
          *frames = uint32_t(whole);
          ok = true;
          break;
        }
        // RIFF pads odd chunks to an even length: a 5-byte chunk at 12 has its body at 20 and the
        // next chunk at 26.
        at = body + len + (len & 1);
      }
    }
  }
  std::fclose(f);
  return ok;
}

// Lays the tracks end to end, each starting where the one before it ended. Track 1 without an
// acceptable file becomes a data track; from track 2 on, the first missing or refused file ends
// the disc, so files after a gap are ignored.
bool cdDiscRead(const std::string& hostDir, CdDisc* out) {
  out->tracks.clear();
  out->end = 0;
  std::vector<FsDirEntry> entries;
  if (!fsListHostDir(hostDir, &entries)) return false;
  auto fileFor = [&](int track) -> std::string {
    char want[16];
    std::snprintf(want, sizeof want, "TRACK%02d.WAV", track);
    for (const auto& e : entries) {
      if (e.directory || e.name.size() != std::strlen(want)) continue;
      bool same = true;
      for (size_t i = 0; i < e.name.size() && same; ++i) {
        char c = e.name[i];
        // Only the name on disk needs folding, as the wanted one is upper case already. The path
        // returned keeps the disk's spelling, which a case-sensitive host needs.
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        same = c == want[i];
      }
      if (same) return hostDir + "/" + e.name;
    }
    return {};
  };
  uint32_t at = CD_FIRST_TRACK_START;
  bool anyAudio = false;
  for (int t = 1; t <= 99; ++t) {
    CdDiscTrack tr;
    tr.start = at;
    std::string path = fileFor(t);
    if (!path.empty() &&
        cdWaveInfo(path, &tr.dataOffset, &tr.dataBytes, &tr.frames)) {
      tr.audio = true;
      tr.hostPath = path;
      anyAudio = true;
    } else if (t == 1) {
      tr.frames = CD_DATA_TRACK_FRAMES;
    } else {
      break;
    }
    at += tr.frames;
    out->tracks.push_back(tr);
  }
  // A lone data track is no disc: the list is emptied again and the call fails.
  if (!anyAudio) {
    out->tracks.clear();
    return false;
  }
  out->end = at;
  return true;
}
