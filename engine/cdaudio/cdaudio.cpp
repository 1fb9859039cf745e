/*
 * Plays and queries disc audio by sending MCI command strings to the "cdaudio" device and parsing
 * the text it answers. Each command passes through one sender that leaves its answer in a single
 * shared buffer, so an answer has to be parsed before the next command goes out. Replies in
 * minutes, seconds and frames become plain frame counts, and playing turns frame counts back into
 * text. Tracks can be played by number only once the table of contents has been read, because
 * their starts and lengths come from it.
 */
#include "engine/cdaudio/cdaudio.h"

#include <cstdio>
#include <cstring>

#include "platform/winmm/winmm.h"

CdState cdState;
CdToc cdToc;

namespace {

constexpr UINT kReplySize = 256;
char cdReply[kReplySize];
// Whole minutes of the disc length at the last cdStatus. It starts at 0, so the first disc of a
// minute or more counts as changed.
uint32_t cdLastDiscMinutes = 0;
uint32_t cdPlayEnd = 0;

// The commands with placeholders are module-owned buffers, overwritten in place; each has room
// for its longest filling.
char cdCmdStatusTrackStart[] = "status cdaudio position track XXX";
char cdCmdTocTrackStart[] = "status cdaudio position track XXX";
char cdCmdPlay[] = "play cdaudio from XX:XX:XX to XX:XX:XX";

// MCI reports success as 0; this turns it into the engine's 1. The reply of the previous command
// is overwritten.
int send(const char* command) {
  return mciSendStringA(command, cdReply, kReplySize, nullptr) == 0 ? 1 : 0;
}

// Reads the decimal number at *p and moves past it; digits beyond what 32 bits hold are ignored.
uint32_t number(const char*& p) {
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') {
    // The largest value let through is 99999999, which grows to at most 999999999, so the
    // multiplication cannot wrap.
    if (v < 100000000u) v = v * 10 + uint32_t(*p - '0');
    ++p;
  }
  return v;
}

// Fields absent from the reply come out as 0: "12:34" gives 12, 34, 0 and a plain "7" gives 7, 0,
// 0.
void splitMsf(const char* reply, uint32_t* m, uint32_t* s, uint32_t* f) {
  const char* p = reply;
  *m = number(p);
  *s = *f = 0;
  if (*p != ':') return;
  ++p;
  *s = number(p);
  if (*p != ':') return;
  ++p;
  *f = number(p);
}

// Places of the placeholders, fixed once: filling one overwrites its X characters.
constexpr size_t kTrackPlace = sizeof("status cdaudio position track ") - 1;
constexpr size_t kFromPlace = sizeof("play cdaudio from ") - 1;
constexpr size_t kToPlace = sizeof("play cdaudio from XX:XX:XX to ") - 1;

// Writes a track number and a NUL at the placeholder; its three places and the NUL fit.
void writeTrack(char* command, size_t size, uint32_t track) {
  std::snprintf(command + kTrackPlace, size - kTrackPlace, "%u", track > 999 ? 999 : track);
}

}  // namespace

int cdOpen() {
  if (!send("open cdaudio")) return 0;
  if (!send("set cdaudio audio all on")) return 0;
  // splitMsf and the play command both rely on this format, so the open fails without it.
  if (!send("set cdaudio time format msf")) return 0;
  return 1;
}

int cdClose() { return send("close cdaudio"); }
int cdStop() { return send("stop cdaudio"); }

int cdSetAudio(int32_t on) {
  if (on < 0 || on > 255) return 0;
  return send(on == 0 ? "set cdaudio audio all off" : "set cdaudio audio all on");
}

int cdIsPlaying() {
  if (!send("status cdaudio mode")) return 0;
  return std::strstr(cdReply, "playing") ? 1 : 0;
}

int cdStatus() {
  if (!send("status cdaudio media present")) {
    cdState.mediaPresent = 0;
    return 0;
  }
  cdState.mediaPresent = 1;
  if (!send("status cdaudio length")) return 0;
  const char* p = cdReply;
  const uint32_t minutes = number(p);
  // Only whole minutes are compared: 45:10:00 and 45:50:00 count as the same length.
  if (minutes != cdLastDiscMinutes) {
    cdState.discChanged = 1;
    cdLastDiscMinutes = minutes;
  } else {
    cdState.discChanged = 0;
  }
  if (!send("status cdaudio position")) return 0;
  cdState.position = cdParseFrames(cdReply);
  uint32_t m, s, f;
  splitMsf(cdReply, &m, &s, &f);
  cdState.absoluteMinutes = uint8_t(m);
  cdState.absoluteSeconds = uint8_t(s);
  cdState.absoluteFrames = uint8_t(f);
  if (!send("status cdaudio current track")) return 0;
  p = cdReply;
  cdState.currentTrack = number(p);
  // cdIsPlaying sends its own command and replaces cdReply, so the track number has to be taken
  // out before this.
  cdState.playing = uint32_t(cdIsPlaying());
  writeTrack(cdCmdStatusTrackStart, sizeof cdCmdStatusTrackStart, cdState.currentTrack);
  if (!send(cdCmdStatusTrackStart)) return 0;
  // The unsigned difference wraps and the cast makes it negative: position 1000 with a start of
  // 1150 gives -150.
  const int32_t tp = int32_t(cdState.position - cdParseFrames(cdReply));
  cdState.trackPosition = tp;
  // A position before the track's start has no split of its own.
  const uint32_t u = tp < 0 ? 0 : uint32_t(tp);
  // A minute is 60 * 75 = 4500 frames: 10000 frames split into 2:13:25.
  cdState.trackMinutes = uint8_t(u / 4500);
  cdState.trackSeconds = uint8_t((u / 75) % 60);
  cdState.trackFrames = uint8_t(u % 75);
  return 1;
}

int cdReadToc() {
  if (!send("status cdaudio number of tracks")) return 0;
  const char* p = cdReply;
  const uint32_t count = number(p);
  if (count > uint32_t(CD_MAX_TRACKS)) return 0;
  if (!send("status cdaudio length")) return 0;
  const uint32_t discLength = cdParseFrames(cdReply);
  // Starts are collected here first, so a query that fails midway leaves cdToc as it was.
  uint32_t start[CD_MAX_TRACKS + 2] = {};
  for (uint32_t t = 1; t <= count; ++t) {
    writeTrack(cdCmdTocTrackStart, sizeof cdCmdTocTrackStart, t);
    if (!send(cdCmdTocTrackStart)) return 0;
    start[t] = cdParseFrames(cdReply);
  }
  cdToc.trackCount = count;
  cdToc.trackLength[0] = discLength;
  for (uint32_t t = 1; t <= count; ++t) cdToc.trackStart[t] = start[t];
  // The end of the disc acts as the start of one more track, so the last length needs no special
  // case. With starts 150 and 10150 and a disc length of 30000, the end is 30150 and the lengths
  // are 10000 and 20000.
  cdToc.trackStart[count + 1] = start[1] + discLength;
  for (uint32_t t = 1; t <= count; ++t)
    cdToc.trackLength[t] = cdToc.trackStart[t + 1] - cdToc.trackStart[t];
  cdToc.trackStart[0] = cdToc.trackStart[1];
  return 1;
}

int cdPlayTrack(uint32_t track) {
  if (track < 1 || track > cdToc.trackCount) return 0;
  cdPlayRange(cdToc.trackStart[track], cdToc.trackLength[track]);
  return 1;
}

int cdPlayRange(uint32_t start, uint32_t length) {
  // The end frame is inclusive: start 150 and length 75 play 00:02:00 to 00:02:74.
  cdPlayEnd = start + length - 1;
  cdFormatMsf(start, cdCmdPlay + kFromPlace, sizeof cdCmdPlay - kFromPlace);
  cdFormatMsf(cdPlayEnd, cdCmdPlay + kToPlace, sizeof cdCmdPlay - kToPlace);
  return send(cdCmdPlay);
}

uint32_t cdParseFrames(const char* reply) {
  uint32_t m, s, f;
  splitMsf(reply, &m, &s, &f);
  return (m * 60 + s) * 75 + f;
}

// "12:34:56" becomes 0x0C2238.
uint32_t cdParsePacked(const char* reply) {
  uint32_t m, s, f;
  splitMsf(reply, &m, &s, &f);
  return (m & 0xFFFF) << 16 | (s & 0xFF) << 8 | (f & 0xFF);
}

int cdFormatMsf(uint32_t frames, char* place, size_t room) {
  if (!place || room < 8) return 0;
  // Two places hold at most 99 minutes, more than any disc.
  uint32_t minutes = frames / 4500;
  if (minutes > 99) minutes = 99;
  const uint32_t seconds = (frames / 75) % 60;
  const uint32_t f = frames % 75;
  // Only the six digits are written. The colons at places 2 and 5 and whatever follows stay, which
  // lets cdPlayRange fill its command in place.
  place[0] = char('0' + minutes / 10);
  place[1] = char('0' + minutes % 10);
  place[3] = char('0' + seconds / 10);
  place[4] = char('0' + seconds % 10);
  place[6] = char('0' + f / 10);
  place[7] = char('0' + f % 10);
  return 1;
}
