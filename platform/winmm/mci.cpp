// The "cdaudio" command-string device over the simulated disc.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/audio.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/winmm/winmm.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

// State of the one cdaudio device. `interpret` changes it command by command, and the position is
// worked out from the clock rather than stored while playing.
struct Device {
  bool open = false;
  bool msf = false;
  bool audioOn = true;
  bool haveDisc = false;
  CdDisc disc;
  bool playing = false;
  // Disc frames, half-open: playback stops on reaching `to`, which is itself not played.
  uint32_t from = 0, to = 0;
  uint64_t startUs = 0;
  // The position reported whenever `playing` is false.
  uint32_t stoppedAt = CD_FIRST_TRACK_START;
};

Device dev;
std::vector<MciRecord> records;
bool folderOverridden = false;
std::string folderOverride;

// ---- Audio stream (SDL2 backend only) ----
#ifdef QX_HAVE_SDL2
struct Stream {
  SDL_AudioDeviceID id = 0;
  // Guarded by the audio device lock: the callback reads them on SDL's audio thread.
  std::vector<std::vector<int16_t>> pcm;  // by track index; empty = silent or not loaded
  std::vector<uint32_t> trackStart;
  // One CD frame holds 44100 / 75 = 588 stereo samples, so frame 150 begins at sample 88200.
  uint64_t cursor = 0;  // stereo sample, absolute disc position x 588
  uint64_t end = 0;
  bool running = false;
  bool muted = false;
  bool ownsAudio = false;  // holds one reference to SDL's audio subsystem
};
Stream stream;

// Fills SDL's buffer one stereo sample (4 bytes) at a time. Outside a running range it writes
// silence, because the device stays open between plays.
void audioCallback(void*, Uint8* out, int len) {
  auto* dst = reinterpret_cast<int16_t*>(out);
  const int n = len / 4;
  for (int i = 0; i < n; ++i) {
    int16_t l = 0, r = 0;
    if (stream.running && stream.cursor < stream.end) {
      const uint64_t frame = stream.cursor / 588;
      // Searching from the last track down finds the latest one that starts at or before the
      // frame. With starts 150 and 450, frame 500 belongs to the second track, 50 frames in.
      for (size_t t = stream.trackStart.size(); t-- > 0;) {
        if (frame < stream.trackStart[t]) continue;
        const uint64_t s = stream.cursor - uint64_t(stream.trackStart[t]) * 588;
        const auto& p = stream.pcm[t];
        // The bounds check also covers tracks with no PCM: their vector is empty, so the sample
        // stays 0.
        if (!stream.muted && 2 * s + 1 < p.size()) {
          l = p[2 * s];
          r = p[2 * s + 1];
        }
        break;
      }
      // The cursor moves on through muted and silent stretches too, so unmuting resumes at the
      // right place rather than where the sound was cut.
      ++stream.cursor;
    } else {
      stream.running = false;
    }
    dst[2 * i] = l;
    dst[2 * i + 1] = r;
  }
}

bool loadPcm(const CdDiscTrack& tr, std::vector<int16_t>* out) {
  FILE* f = std::fopen(tr.hostPath.c_str(), "rb");
  if (!f) return false;
  std::vector<unsigned char> raw(tr.dataBytes);
  bool ok = std::fseek(f, long(tr.dataOffset), SEEK_SET) == 0 &&
            std::fread(raw.data(), 1, raw.size(), f) == raw.size();
  std::fclose(f);
  if (!ok) return false;
  out->resize(raw.size() / 2);
  // Samples are put together from little-endian bytes, whatever the host's byte order: 0x34 0x12
  // becomes 0x1234. An odd last byte is dropped by the division above.
  for (size_t i = 0; i < out->size(); ++i)
    (*out)[i] = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
  return true;
}

void streamStart(uint32_t from, uint32_t to) {
  if (win32Config().backend != Win32Backend::Sdl) return;
  // The device is opened on the first play and reused until `streamClose`.
  if (!stream.id) {
    // A reference of our own: when the sound output closes its reference to the audio
    // subsystem, SDL must not close this device along with its own.
    if (!stream.ownsAudio) {
      // A failure here or in the open below only leaves the disc silent; the position still
      // advances, since it comes from the clock.
      if (!win32AudioInit()) return;
      stream.ownsAudio = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 2048;
    want.callback = audioCallback;
    stream.id = win32AudioOpen(&want, &have);
    if (!stream.id) return;
    // SDL opens devices paused, so the callback does not run before this call.
    SDL_PauseAudioDevice(stream.id, 0);
  }
  // Only the tracks the range touches are read, and at most a few minutes of them.
  std::vector<std::vector<int16_t>> pcm(dev.disc.tracks.size());
  std::vector<uint32_t> starts;
  // 64 MiB is about 380 seconds at 176400 bytes per second.
  uint64_t budget = 64ull << 20;
  for (size_t t = 0; t < dev.disc.tracks.size(); ++t) {
    const auto& tr = dev.disc.tracks[t];
    // Every track gets a start, even when its PCM is skipped, because the callback uses one index
    // for both vectors.
    starts.push_back(tr.start);
    // A track that only touches the range is skipped: for 1000 to 2000, one ending at frame 1000
    // or starting at 2000 is not read.
    if (!tr.audio || tr.start + tr.frames <= from || tr.start >= to) continue;
    // A track that is over the budget or unreadable stays empty and plays as silence; a smaller
    // one after it may still fit.
    if (tr.dataBytes > budget || !loadPcm(tr, &pcm[t])) continue;
    budget -= tr.dataBytes;
  }
  // The files are read before the lock is taken, so the audio thread never waits for the disk. The
  // swap also leaves the old PCM in the local vector, to be freed after the unlock.
  SDL_LockAudioDevice(stream.id);
  stream.pcm.swap(pcm);
  stream.trackStart = starts;
  stream.cursor = uint64_t(from) * 588;
  stream.end = uint64_t(to) * 588;
  stream.running = true;
  // Taken from `dev` because `streamMute` does nothing before the device exists: "audio all off"
  // sent before the first play takes effect here.
  stream.muted = !dev.audioOn;
  SDL_UnlockAudioDevice(stream.id);
}
// Ends the sound but keeps the device and the loaded PCM; `streamClose` releases them.
void streamStop() {
  if (!stream.id) return;
  SDL_LockAudioDevice(stream.id);
  stream.running = false;
  SDL_UnlockAudioDevice(stream.id);
}
void streamMute(bool muted) {
  if (!stream.id) return;
  SDL_LockAudioDevice(stream.id);
  stream.muted = muted;
  SDL_UnlockAudioDevice(stream.id);
}
// The device is closed before the subsystem reference is given back and the state cleared, so no
// callback is left reading `stream`.
void streamClose() {
  if (stream.id) SDL_CloseAudioDevice(stream.id);
  if (stream.ownsAudio) win32AudioQuit();
  stream = Stream{};
}
#else
void streamStart(uint32_t, uint32_t) {}
void streamStop() {}
void streamMute(bool) {}
void streamClose() {}
#endif


// Reads the folder afresh. Losing the disc ends playback and rewinds to the first track start; a
// disc that is present leaves the playing state alone.
bool readDisc() {
  dev.haveDisc = cdDiscRead(cdFolder(), &dev.disc);
  if (!dev.haveDisc) {
    dev.playing = false;
    dev.stoppedAt = CD_FIRST_TRACK_START;
    streamStop();
  }
  return dev.haveDisc;
}

// The position advances with the shared clock while playing; reaching the end of the range stops.
uint32_t positionNow() {
  // A query can change state: nothing else notices the end of the range, so `playing` stays true
  // after it until this is called.
  if (!dev.playing) return dev.stoppedAt;
  // Multiplying before dividing keeps the fractions of a second: 1500000 us gives 112 frames,
  // where dividing first would give 75.
  const uint64_t elapsed = (win32Now() - dev.startUs) * CD_FRAMES_PER_SECOND / 1000000;
  const uint64_t at = dev.from + elapsed;
  if (at >= dev.to) {
    dev.playing = false;
    dev.stoppedAt = dev.to;
    return dev.to;
  }
  return uint32_t(at);
}

// Relies on the tracks being in ascending order of start: the last one that begins at or before
// the frame wins. A frame ahead of them all counts as track 1.
int trackAt(uint32_t frame) {
  int track = 1;
  for (size_t t = 0; t < dev.disc.tracks.size(); ++t)
    if (frame >= dev.disc.tracks[t].start) track = int(t) + 1;
  return track;
}

std::string msf(uint32_t f) {
  char b[16];
  // A minute is 60 x 75 = 4500 frames: 7650 gives 01:42:00. Minutes are not wrapped and may take
  // more than two digits.
  std::snprintf(b, sizeof b, "%02u:%02u:%02u", f / 4500, (f / 75) % 60, f % 75);
  return b;
}

// "mm:ss:ff" with one to three digits of minutes and two at most of the others.
bool parseMsf(const std::string& s, uint32_t* frames) {
  unsigned part[3] = {0, 0, 0};
  int digits = 0, idx = 0;
  for (char c : s) {
    if (c == ':') {
      // Each colon needs a digit before it, and a third colon is refused before `idx` can run past
      // `part`.
      if (digits == 0 || ++idx > 2) return false;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > (idx == 0 ? 3 : 2)) return false;
      part[idx] = part[idx] * 10 + unsigned(c - '0');
    } else {
      return false;
    }
  }
  // The last field needs a digit as well. "00:02:00" gives 150 frames; on failure `*frames` is
  // untouched.
  if (idx != 2 || digits == 0 || part[1] >= 60 || part[2] >= 75) return false;
  *frames = (part[0] * 60 + part[1]) * 75 + part[2];
  return true;
}

bool parseNumber(const std::string& s, unsigned* out) {
  // Three digits at most keep the value below 1000, so the sum cannot overflow.
  if (s.empty() || s.size() > 3) return false;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
  }
  *out = v;
  return true;
}

// Expects lower-case words. The verb is checked before the device name, and the name before the
// open state, which decides the error a bad command gets. Only "status" fills the reply.
MCIERROR interpret(const std::vector<std::string>& w, std::string* reply) {
  if (w.size() < 2) return MCIERR_UNRECOGNIZED_COMMAND;
  const std::string& verb = w[0];
  if (verb != "open" && verb != "close" && verb != "stop" && verb != "set" && verb != "status" &&
      verb != "play")
    return MCIERR_UNRECOGNIZED_COMMAND;
  if (w[1] != "cdaudio") return MCIERR_INVALID_DEVICE_NAME;
  const size_t n = w.size();
  if (verb == "open") {
    if (n != 2) return MCIERR_UNRECOGNIZED_KEYWORD;
    if (dev.open) return MCIERR_DEVICE_OPEN;
    dev = Device{};
    dev.open = true;
    // A missing disc does not fail the open; later commands report it.
    readDisc();
    return 0;
  }
  if (!dev.open) return MCIERR_INVALID_DEVICE_NAME;
  if (verb == "close") {
    if (n != 2) return MCIERR_UNRECOGNIZED_KEYWORD;
    streamStop();
    dev = Device{};
    return 0;
  }
  if (verb == "stop") {
    if (n != 2) return MCIERR_UNRECOGNIZED_KEYWORD;
    // The position must be taken before `playing` is cleared, or `positionNow` would return the
    // old `stoppedAt`.
    dev.stoppedAt = positionNow();
    dev.playing = false;
    streamStop();
    return 0;
  }
  if (verb == "set") {
    if (n == 5 && w[2] == "audio" && w[3] == "all" && (w[4] == "on" || w[4] == "off")) {
      dev.audioOn = w[4] == "on";
      streamMute(!dev.audioOn);
      return 0;
    }
    if (n == 5 && w[2] == "time" && w[3] == "format") {
      if (w[4] != "msf") return MCIERR_BAD_TIME_FORMAT;
      dev.msf = true;
      return 0;
    }
    return MCIERR_UNRECOGNIZED_KEYWORD;
  }
  if (verb == "status") {
    if (n == 3 && w[2] == "mode") {
      if (!dev.haveDisc) {
        *reply = "not ready";
      } else {
        // Called for its side effect: it clears `playing` if the range has run out.
        positionNow();
        *reply = dev.playing ? "playing" : "stopped";
      }
      return 0;
    }
    if (n == 4 && w[2] == "media" && w[3] == "present") {
      if (!readDisc()) return MCIERR_DEVICE_NOT_READY;
      *reply = "true";
      return 0;
    }
    if (n == 3 && w[2] == "length") {
      // With a disc there is at least one track, so `front()` below is valid.
      if (!dev.haveDisc) return MCIERR_DEVICE_NOT_READY;
      *reply = msf(dev.disc.end - dev.disc.tracks.front().start);
      return 0;
    }
    if (n == 3 && w[2] == "position") {
      if (!dev.haveDisc) return MCIERR_DEVICE_NOT_READY;
      *reply = msf(positionNow());
      return 0;
    }
    if (n == 4 && w[2] == "current" && w[3] == "track") {
      if (!dev.haveDisc) return MCIERR_DEVICE_NOT_READY;
      *reply = std::to_string(trackAt(positionNow()));
      return 0;
    }
    if (n == 5 && w[2] == "number" && w[3] == "of" && w[4] == "tracks") {
      if (!dev.haveDisc) return MCIERR_DEVICE_NOT_READY;
      *reply = std::to_string(dev.disc.tracks.size());
      return 0;
    }
    if (n == 5 && w[2] == "position" && w[3] == "track") {
      if (!dev.haveDisc) return MCIERR_DEVICE_NOT_READY;
      unsigned t = 0;
      if (!parseNumber(w[4], &t)) return MCIERR_UNRECOGNIZED_KEYWORD;
      // Track numbers count from 1, so 0 is out of range.
      if (t < 1 || t > dev.disc.tracks.size()) return MCIERR_OUTOFRANGE;
      *reply = msf(dev.disc.tracks[t - 1].start);
      return 0;
    }
    return MCIERR_UNRECOGNIZED_KEYWORD;
  }
  // play cdaudio from <msf> to <msf>
  if (n != 6 || w[2] != "from" || w[4] != "to") return MCIERR_UNRECOGNIZED_KEYWORD;
  uint32_t from = 0, to = 0;
  // A malformed time is answered as out of range, and before the disc is checked.
  if (!parseMsf(w[3], &from) || !parseMsf(w[5], &to)) return MCIERR_OUTOFRANGE;
  if (!dev.haveDisc) return MCIERR_DEVICE_NOT_READY;
  // `to` may equal the disc end, as that is the first frame after the last track.
  if (from > to || from < dev.disc.tracks.front().start || to > dev.disc.end)
    return MCIERR_OUTOFRANGE;
  dev.from = from;
  dev.to = to;
  dev.startUs = win32Now();
  // An empty range succeeds without playing and leaves the position at `from`.
  dev.playing = from < to;
  dev.stoppedAt = from;
  if (dev.playing) streamStart(from, to);
  return 0;
}

}  // namespace

std::string cdFolder() {
  // The flag decides, not the text, so even an empty override wins over the option.
  if (folderOverridden) return folderOverride;
  const char* opt = optionValue("cd");
  if (opt && *opt) return opt[0] == '/' ? std::string(opt) : fsMapHostPath(opt);
  return fsMapPath("CDAUDIO");
}

OptionList cdOptions() {
  return {{"cd", "DIR", "the folder that stands for the CD (default CDAUDIO in the data root:\nTRACKnn.WAV)"}};
}

MCIERROR mciSendStringA(const char* command, char* reply, UINT replySize, HWND callback) {
  // Cleared first, so a failed command leaves an empty string.
  if (reply && replySize > 0) reply[0] = 0;
  MciRecord rec;
  // A null command becomes an empty one, which has no words and is answered as unrecognized.
  rec.command = command ? command : "";
  std::vector<std::string> words;
  std::string cur;
  for (char c : rec.command) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    } else {
      // The cast is needed because `tolower` is undefined for negative `char` values.
      cur += char(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!cur.empty()) words.push_back(cur);
  std::string text;
  // With a callback the command is refused without being run.
  MCIERROR r = callback ? MCIERR_UNRECOGNIZED_KEYWORD : interpret(words, &text);
  if (r == 0 && reply && replySize > 0) {
    // One byte is kept for the terminator: with a replySize of 5, "playing" is cut to "play". The
    // command has taken effect even when the result is an overflow.
    const size_t room = replySize - 1;
    const size_t n = text.size() < room ? text.size() : room;
    std::memcpy(reply, text.data(), n);
    reply[n] = 0;
    if (n < text.size()) r = MCIERR_PARAM_OVERFLOW;
  }
  rec.result = r;
  // The log keeps the full text, even if the caller's copy was cut.
  rec.reply = text;
  records.push_back(rec);
  // The recorder is for tests and the demo; a long run keeps only the latest commands.
  if (records.size() > 4096) records.erase(records.begin(), records.begin() + 2048);
  return r;
}

// This is the live vector: the next command may move or drop entries, so references into it should
// not be kept.
const std::vector<MciRecord>& mciLog() { return records; }
void mciClearLog() { records.clear(); }

void mciStandInReset() {
  streamClose();
  dev = Device{};
  records.clear();
  folderOverridden = false;
  folderOverride.clear();
}

// Nothing is read here; the next "open" or "media present" query picks the folder up.
void mciStandInSetDiscFolder(const std::string& hostDir) {
  folderOverridden = true;
  folderOverride = hostDir;
}

bool mciStandInMuted() { return !dev.audioOn; }
bool mciStandInAudible() {
#ifdef QX_HAVE_SDL2
  return stream.id != 0 && SDL_GetAudioDeviceStatus(stream.id) == SDL_AUDIO_PLAYING;
#else
  return false;
#endif
}
