#include "platform/winmm/winmm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "datakit/cddisc.h"
#include "platform/host/options.h"
#include "tests/support/cdfixture.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

// ---- the simulated disc ----

TEST(CdDisc, TracksFollowEachOtherAfterTheLeadIn) {
  // With no TRACK01 the disc opens with a data track of fixed length, so track 2 starts
  // CD_DATA_TRACK_FRAMES after the first. Track 3 follows 1000 frames later, and the missing track
  // 4 ends the disc there, 75 frames on.
  qxtest::TempDir d;
  ASSERT_TRUE(qxtest::writeCdTrack(d.path(), 2, 1000));
  ASSERT_TRUE(qxtest::writeCdTrack(d.path(), 3, 75));
  ASSERT_TRUE(qxtest::writeCdTrack(d.path(), 5, 75));  // after a gap: not on the disc
  CdDisc disc;
  ASSERT_TRUE(cdDiscRead(d.path(), &disc));
  ASSERT_EQ(disc.tracks.size(), 3u);
  EXPECT_FALSE(disc.tracks[0].audio);  // no TRACK01: a data track
  EXPECT_EQ(disc.tracks[0].start, CD_FIRST_TRACK_START);
  EXPECT_EQ(disc.tracks[1].start, CD_FIRST_TRACK_START + CD_DATA_TRACK_FRAMES);
  EXPECT_EQ(disc.tracks[2].start, disc.tracks[1].start + 1000);
  EXPECT_EQ(disc.end, disc.tracks[2].start + 75);
}

TEST(CdDisc, MissingOrSilentFolderIsNoDisc) {
  qxtest::TempDir d;
  CdDisc disc;
  EXPECT_FALSE(cdDiscRead(d.file("nothing"), &disc));
  EXPECT_FALSE(cdDiscRead(d.path(), &disc));  // empty: only a data track would be left
}

TEST(CdDisc, OnlyCdFormatWavesAreTracks) {
  qxtest::TempDir d;
  // Mono 22050 Hz, a truncated header, a hostile chunk size and a WAVE without samples.
  datakit::Bytes mono;
  // This header is well formed, with sizes that agree, so the format alone can be the ground for
  // refusing it: one channel at 22050 Hz.
  mono.chars("RIFF").u32(36 + 4).chars("WAVE").chars("fmt ").u32(16).u16(1).u16(1)
      .u32(22050).u32(44100).u16(2).u16(16).chars("data").u32(4).u32(0);
  d.write("a.wav", mono.data);
  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  // The 14 bytes stop inside the name of the first chunk.
  d.write("b.wav", std::string("RIFF\x10\0\0\0WAVEfm", 14));
  datakit::Bytes hostile;
  // The chunk's data begins at byte 20, and 20 + 0xFFFFFFF0 wraps round to 4 in 32 bits. A reader
  // that steps from chunk to chunk in 32-bit arithmetic would go backwards here.
  hostile.chars("RIFF").u32(0xFFFFFFF0).chars("WAVE").chars("junk").u32(0xFFFFFFF0).zeros(8);
  d.write("c.wav", hostile.data);
  d.write("d.wav", datakit::cdTrackWav({}));
  uint64_t off = 0, bytes = 0;
  uint32_t frames = 0;
  for (const char* f : {"a.wav", "b.wav", "c.wav", "d.wav", "none.wav"})
    EXPECT_FALSE(cdWaveInfo(d.file(f), &off, &bytes, &frames)) << f;
  // A part frame at the end is not played.
  std::vector<int16_t> pcm(2 * 588 * 3 + 10);
  // A CD frame is 588 stereo samples, 2352 bytes. The vector holds 3538 values, 7076 bytes, so
  // three frames use 7056 and the last 20 bytes are left out of both the frame and the byte count.
  d.write("e.wav", datakit::cdTrackWav(pcm));
  ASSERT_TRUE(cdWaveInfo(d.file("e.wav"), &off, &bytes, &frames));
  EXPECT_EQ(frames, 3u);
  EXPECT_EQ(off, 44u);
  EXPECT_EQ(bytes, 3u * 2352);
}

TEST(CdDisc, TheDemoDiscReads) {
  qxtest::TempDir d;
  ASSERT_TRUE(datakit::writeDemoDisc(d.file("CDAUDIO")));
  CdDisc disc;
  ASSERT_TRUE(cdDiscRead(d.file("CDAUDIO"), &disc));
  ASSERT_EQ(disc.tracks.size(), 8u);  // a data track, then the music of tracks 2..8
  EXPECT_FALSE(disc.tracks[0].audio);
  // Index t is track t + 1, since the data track takes index 0.
  for (size_t t = 1; t < 8; ++t) {
    EXPECT_TRUE(disc.tracks[t].audio) << t;
    EXPECT_GE(disc.tracks[t].frames, 150u) << t;  // two seconds or more
  }
}

// ---- the command interpreter ----

class Mci : public ::testing::Test {
 protected:
  // The three lengths give round positions: the first track starts at frame 150, the second at 150
  // + 9850 = 10000, the third at 20000, and the disc ends at 30150. The times in the tests below
  // are these numbers in minutes:seconds:frames, so a changed length changes them too.
  void SetUp() override {
    win32Configure(Win32Config{});
    mciStandInReset();
    ASSERT_TRUE(qxtest::writeCdTrack(disc.path(), 1, 9850));
    ASSERT_TRUE(qxtest::writeCdTrack(disc.path(), 2, 10000));
    ASSERT_TRUE(qxtest::writeCdTrack(disc.path(), 3, 10150));
    mciStandInSetDiscFolder(disc.path());
  }
  void TearDown() override { mciStandInReset(); }
  // The 256 is the size of reply and has to change with it.
  MCIERROR send(const std::string& c) { return mciSendStringA(c.c_str(), reply, 256, nullptr); }
  // For commands that must succeed: a refusal is reported with the command's text, and the test
  // goes on.
  std::string ask(const std::string& c) {
    EXPECT_EQ(send(c), 0u) << c;
    return reply;
  }
  qxtest::TempDir disc;
  char reply[256];
};

TEST_F(Mci, AnswersTheStatusQueries) {
  EXPECT_EQ(send("status cdaudio mode"), MCIERR_INVALID_DEVICE_NAME);  // not open
  ASSERT_EQ(send("open cdaudio"), 0u);
  EXPECT_EQ(send("open cdaudio"), MCIERR_DEVICE_OPEN);
  EXPECT_EQ(send("set cdaudio audio all on"), 0u);
  EXPECT_EQ(send("set cdaudio time format msf"), 0u);
  EXPECT_EQ(ask("status cdaudio media present"), "true");
  EXPECT_EQ(ask("status cdaudio number of tracks"), "3");
  // The length leaves out the 150 frames before the first track: 30000 / 75 is 400 seconds, while
  // the disc's end is at 06:42:00.
  EXPECT_EQ(ask("status cdaudio length"), "06:40:00");  // 30000 frames
  EXPECT_EQ(ask("status cdaudio position track 1"), "00:02:00");
  // Frame 10000 is 133 whole seconds (9975 frames) and 25 frames over.
  EXPECT_EQ(ask("status cdaudio position track 2"), "02:13:25");
  EXPECT_EQ(ask("status cdaudio position track 3"), "04:26:50");
  EXPECT_EQ(send("status cdaudio position track 4"), MCIERR_OUTOFRANGE);
  EXPECT_EQ(send("status cdaudio position track 0"), MCIERR_OUTOFRANGE);
  EXPECT_EQ(ask("status cdaudio position"), "00:02:00");
  EXPECT_EQ(ask("status cdaudio current track"), "1");
  EXPECT_EQ(ask("status cdaudio mode"), "stopped");
  EXPECT_EQ(send("close cdaudio"), 0u);
  EXPECT_EQ(send("status cdaudio mode"), MCIERR_INVALID_DEVICE_NAME);
}

TEST_F(Mci, PlayingAdvancesWithTheClockAndStopsAtTheEnd) {
  ASSERT_EQ(send("open cdaudio"), 0u);
  ASSERT_EQ(send("play cdaudio from 02:13:25 to 02:15:24"), 0u);  // 10000 .. 10149
  EXPECT_EQ(ask("status cdaudio mode"), "playing");
  win32AdvanceClock(1000000);  // one second: 75 frames
  // 10000 + 75 is frame 10075, which is 134 seconds and 25 frames.
  EXPECT_EQ(ask("status cdaudio position"), "02:14:25");
  EXPECT_EQ(ask("status cdaudio current track"), "2");
  // Six seconds would be 450 frames, well past the end of the range, so the position must stay at
  // the last frame asked for, 10149, and not run on to 10450.
  win32AdvanceClock(5000000);
  EXPECT_EQ(ask("status cdaudio mode"), "stopped");
  EXPECT_EQ(ask("status cdaudio position"), "02:15:24");
  // The end given here is frame 30150, the very end of the disc, which is still in range.
  ASSERT_EQ(send("play cdaudio from 04:26:50 to 06:42:00"), 0u);
  win32AdvanceClock(2000000);
  ASSERT_EQ(send("stop cdaudio"), 0u);
  EXPECT_EQ(ask("status cdaudio mode"), "stopped");
  win32AdvanceClock(2000000);
  // Two seconds of playing are 150 frames, from 20000 to 20150. The two seconds after the stop
  // must not count.
  EXPECT_EQ(ask("status cdaudio position"), "04:28:50");  // held where it stopped
}

TEST_F(Mci, RefusesWhatItDoesNotKnow) {
  ASSERT_EQ(send("open cdaudio"), 0u);
  struct Case { const char* command; MCIERROR result; };
  // The range cases each break one rule: an end past the disc, a start before frame 150, an end
  // before the start, a frame number of 75 where 74 is the highest, and a letter among the digits.
  // The disc is open throughout, so a refusal comes from the command itself.
  for (const Case& c : {
           Case{"", MCIERR_UNRECOGNIZED_COMMAND},
           Case{"eject cdaudio", MCIERR_UNRECOGNIZED_COMMAND},
           Case{"open waveaudio", MCIERR_INVALID_DEVICE_NAME},
           Case{"status cdaudio volume", MCIERR_UNRECOGNIZED_KEYWORD},
           Case{"set cdaudio time format tmsf", MCIERR_BAD_TIME_FORMAT},
           Case{"play cdaudio", MCIERR_UNRECOGNIZED_KEYWORD},
           Case{"play cdaudio from 00:02:00 to 99:00:00", MCIERR_OUTOFRANGE},
           Case{"play cdaudio from 00:01:00 to 00:03:00", MCIERR_OUTOFRANGE},
           Case{"play cdaudio from 00:05:00 to 00:03:00", MCIERR_OUTOFRANGE},
           Case{"play cdaudio from 00:02:75 to 00:03:00", MCIERR_OUTOFRANGE},
           Case{"play cdaudio from 0a:02:00 to 00:03:00", MCIERR_OUTOFRANGE},
           Case{"status cdaudio position track 1x", MCIERR_UNRECOGNIZED_KEYWORD},
           Case{"STATUS CDAUDIO MODE", 0},  // the interface ignores case
       })
    EXPECT_EQ(send(c.command), c.result) << c.command;
  // Here any window handle that is not null will do, so the buffer's address serves as one.
  EXPECT_EQ(mciSendStringA("status cdaudio mode", reply, 256, HWND(&reply)),
            MCIERR_UNRECOGNIZED_KEYWORD);  // callbacks are not offered
}

TEST_F(Mci, RepliesAreBoundedByTheCallersBuffer) {
  ASSERT_EQ(send("open cdaudio"), 0u);
  // Filled with x so that the terminating zero has to come from the call. The reply 06:40:00 needs
  // nine bytes; four hold three characters and the zero, and the cut is still reported as an
  // overflow.
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(mciSendStringA("status cdaudio length", small, 4, nullptr), MCIERR_PARAM_OVERFLOW);
  EXPECT_STREQ(small, "06:");
  // A null buffer of size zero asks for no reply, so nothing counts as cut off.
  EXPECT_EQ(mciSendStringA("status cdaudio length", nullptr, 0, nullptr), 0u);
}

TEST_F(Mci, NoFolderMeansNoDisc) {
  // The device can be opened without a disc, as a drive with an empty tray can. Queries about the
  // disc and playing then fail, while mode still answers and stop succeeds.
  mciStandInSetDiscFolder(disc.file("elsewhere"));
  ASSERT_EQ(send("open cdaudio"), 0u);
  EXPECT_EQ(send("status cdaudio media present"), MCIERR_DEVICE_NOT_READY);
  EXPECT_EQ(send("status cdaudio length"), MCIERR_DEVICE_NOT_READY);
  EXPECT_EQ(send("status cdaudio number of tracks"), MCIERR_DEVICE_NOT_READY);
  EXPECT_EQ(send("play cdaudio from 00:02:00 to 00:03:00"), MCIERR_DEVICE_NOT_READY);
  EXPECT_EQ(ask("status cdaudio mode"), "not ready");
  EXPECT_EQ(send("stop cdaudio"), 0u);
}

TEST_F(Mci, DiscFolderComesFromTheOption) {
  // SetUp has already handed over this same folder, so without the reset the three tracks would
  // say nothing about the option.
  mciStandInReset();
  qxtest::OnExit noOption([] { optionsClear(); });
  optionsSet("cd", disc.path());
  ASSERT_EQ(send("open cdaudio"), 0u);
  EXPECT_EQ(ask("status cdaudio number of tracks"), "3");
}

TEST_F(Mci, MutingAndTheRecorder) {
  mciClearLog();
  ASSERT_EQ(send("open cdaudio"), 0u);
  EXPECT_EQ(send("set cdaudio audio all off"), 0u);
  EXPECT_TRUE(mciStandInMuted());
  EXPECT_EQ(send("set cdaudio audio all on"), 0u);
  EXPECT_FALSE(mciStandInMuted());
  EXPECT_EQ(send("bogus"), MCIERR_UNRECOGNIZED_COMMAND);
  // The refused command is recorded as well: open, off, on and bogus make four entries. This is an
  // ASSERT because the lines below index into the log.
  ASSERT_EQ(mciLog().size(), 4u);
  EXPECT_EQ(mciLog()[1].command, "set cdaudio audio all off");
  EXPECT_EQ(mciLog()[3].result, MCIERR_UNRECOGNIZED_COMMAND);
  EXPECT_FALSE(mciStandInAudible());  // headless: nothing is heard
}

#ifdef QX_HAVE_SDL2
TEST_F(Mci, SdlBackendPlaysThroughItsOwnStream) {
  // Guards are undone in reverse order, so the backend goes back to headless before the driver
  // variable is restored.
  qxtest::EnvVar driver("SDL_AUDIODRIVER", "dummy");
  Win32Config cfg;
  cfg.backend = Win32Backend::Sdl;
  win32Configure(cfg);
  qxtest::OnExit fresh([] { win32Configure(Win32Config{}); });
  ASSERT_EQ(send("open cdaudio"), 0u);
  ASSERT_EQ(send("play cdaudio from 02:13:25 to 02:14:00"), 0u);
  EXPECT_TRUE(mciStandInAudible());  // the test driver is SDL's dummy audio
  EXPECT_EQ(send("set cdaudio audio all off"), 0u);
  EXPECT_EQ(send("stop cdaudio"), 0u);
  // Reset while the SDL backend is still configured, to show that it ends the sound; TearDown runs
  // after the guards.
  mciStandInReset();
  EXPECT_FALSE(mciStandInAudible());
}

TEST_F(Mci, SdlStreamOutlivesTheSoundOutputsAudio) {
  qxtest::EnvVar driver("SDL_AUDIODRIVER", "dummy");
  Win32Config cfg;
  cfg.backend = Win32Backend::Sdl;
  win32Configure(cfg);
  qxtest::OnExit fresh([] { win32Configure(Win32Config{}); });
  // The sound output opens SDL audio first and closes it around the network dialog.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
  bool audioOpen = true;
  // The flag keeps the quit from running twice: the body quits audio itself halfway, and this
  // guard does so when an ASSERT returns before that.
  qxtest::OnExit closeAudio([&] {
    if (audioOpen) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  });
  ASSERT_EQ(send("open cdaudio"), 0u);
  ASSERT_EQ(send("play cdaudio from 02:13:25 to 02:14:00"), 0u);
  ASSERT_TRUE(mciStandInAudible());
  // SDL counts the inits of a subsystem, and this gives back the test's own. Audio stays open just
  // as long as another holder has it, which here must be the CD stream.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioOpen = false;
  EXPECT_TRUE(mciStandInAudible());
  // A second play, now that the first holder is gone, must find audio still usable.
  ASSERT_EQ(send("play cdaudio from 04:26:50 to 04:27:00"), 0u);
  EXPECT_TRUE(mciStandInAudible());
  mciStandInReset();
  EXPECT_FALSE(mciStandInAudible());
}
#endif

// ---- joysticks ----

class Joy : public ::testing::Test {
 protected:
  // The options are cleared before the reset, the same order in which the next tests set one and
  // then reset to have it take effect.
  void SetUp() override {
    win32Configure(Win32Config{});
    optionsClear();
    joyStandInReset();
  }
};

TEST_F(Joy, NothingPluggedByDefault) {
  JOYCAPSA caps;
  EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_UNPLUGGED);
  // There are two ports, 0 and 1. A wrong port or structure size is reported ahead of the
  // unplugged state: port 0 is empty here, yet a size of 10 gives MMSYSERR_INVALPARAM.
  EXPECT_EQ(joyGetDevCapsA(2, &caps, sizeof caps), MMSYSERR_INVALPARAM);
  EXPECT_EQ(joyGetDevCapsA(0, &caps, 10), MMSYSERR_INVALPARAM);
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  EXPECT_EQ(joyGetPosEx(1, &info), JOYERR_UNPLUGGED);
  info.dwSize = 40;
  EXPECT_EQ(joyGetPosEx(0, &info), MMSYSERR_INVALPARAM);
}

TEST_F(Joy, OptionPlugsCentredJoysticks) {
  optionsSet("joysticks", "2");
  joyStandInReset();
  JOYCAPSA caps;
  ASSERT_EQ(joyGetDevCapsA(1, &caps, sizeof caps), JOYERR_NOERROR);
  EXPECT_EQ(caps.wXmin, 0u);
  EXPECT_EQ(caps.wXmax, 65535u);
  EXPECT_EQ(caps.wCaps & JOYCAPS_HASZ, JOYCAPS_HASZ);
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = JOY_RETURNALL;
  ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
  // The centre of 0..65535 in whole numbers: 65535 / 2 is 32767.
  EXPECT_EQ(info.dwXpos, 32767u);
  EXPECT_EQ(info.dwPOV, JOY_POVCENTERED);
}

TEST_F(Joy, ScriptLinesMoveAndUnplug) {
  EXPECT_TRUE(joyStandInScript({"0", "plug", "x=65535", "y=0", "buttons=0x5", "pov=9000"}));
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = JOY_RETURNX | JOY_RETURNBUTTONS;  // only what is asked for is written
  ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 65535u);
  EXPECT_EQ(info.dwYpos, 0u);
  EXPECT_EQ(info.dwButtons, 5u);
  // The mask 0x5 has bits 0 and 2 set, two buttons held down.
  EXPECT_EQ(info.dwButtonNumber, 2u);
  // The script set 9000, but the flags did not ask for the hat, so the zero from info{} stays.
  EXPECT_EQ(info.dwPOV, 0u);
  // Refused in turn: a port that does not exist, a value over 65535, an unknown axis, an empty
  // value, a port with nothing to do, and a good word followed by a bad one. The last would leave
  // y at 1 if words were applied as they are read.
  for (auto bad : std::vector<std::vector<std::string>>{
           {"2", "plug"}, {"0", "x=70000"}, {"0", "w=1"}, {"0", "x="}, {"0"}, {"0", "y=1", "z"}})
    EXPECT_FALSE(joyStandInScript(bad));
  EXPECT_EQ(joyStandInGet(0).axis[1], 0);  // a bad line changes nothing
  EXPECT_TRUE(joyStandInScript({"0", "unplug"}));
  EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_UNPLUGGED);
}

TEST_F(Joy, HeadlessScriptMovesTheJoystick) {
  std::string error;
  ASSERT_TRUE(win32LoadScript("10 joy 1 plug x=0 buttons=2\n", &error)) << error;
  joyGetNumDevs();
  MSG m;
  // The script advances as messages are peeked. The limit of ten rounds makes a script that never
  // finishes fail the checks below instead of hanging the run.
  for (int i = 0; i < 10 && win32ScriptRemaining() > 0; ++i) PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = JOY_RETURNALL;
  ASSERT_EQ(joyGetPosEx(1, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 0u);
  EXPECT_EQ(info.dwButtons, 2u);
}

#ifdef QX_HAVE_SDL2
TEST_F(Joy, SdlDevicesReportTheirAxesAsZeroTo65535) {
  qxtest::EnvVar driver("SDL_VIDEODRIVER", "dummy");
  Win32Config cfg;
  cfg.backend = Win32Backend::Sdl;
  win32Configure(cfg);
  qxtest::OnExit fresh([] { win32Configure(Win32Config{}); });
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
  int index = -1;
  qxtest::OnExit unplug([&] {
    joyStandInReset();  // closes what the stand-in opened
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  });
  joyStandInReset();
  JOYCAPSA caps;
  EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_UNPLUGGED);  // nothing attached
  index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
  EXPECT_EQ(caps.wXmax, 65535u);
  // SDL finds a joystick by instance id once it has been opened, and the joyGetDevCapsA call above
  // is what opened it.
  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(j, nullptr);
  // SDL axes run from -32768 to 32767; shifted up by 32768 the two extremes become 65535 and 0.
  SDL_JoystickSetVirtualAxis(j, 0, 32767);
  SDL_JoystickSetVirtualAxis(j, 1, -32768);
  SDL_JoystickSetVirtualButton(j, 0, 1);
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = JOY_RETURNALL;
  ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 65535u);
  EXPECT_EQ(info.dwYpos, 0u);
  EXPECT_EQ(info.dwButtons & 1u, 1u);
  EXPECT_EQ(joyGetPosEx(1, &info), JOYERR_UNPLUGGED);  // one device only
}
#endif

// ---- periodic timer ----

TEST(Timer, PeriodicCallbacksRunUntilKilled) {
  // The callback is a plain function pointer and so a lambda without captures; statics are what it
  // can reach. The count is set to zero again below for a repeated run in the same process.
  static std::mutex m;
  static std::condition_variable cv;
  static int calls = 0;
  static DWORD_PTR seenUser = 0;
  calls = 0;
  auto cb = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    std::lock_guard<std::mutex> g(m);
    ++calls;
    seenUser = user;
    cv.notify_all();
  };
  const UINT id = timeSetEvent(1, 1, cb, 77, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  {
    // The wait gives up the mutex so that callbacks can count, and ends at the third call or after
    // ten seconds. The lock ends with this block, so no callback is blocked on it while the timer
    // is being killed.
    std::unique_lock<std::mutex> lk(m);
    cv.wait_for(lk, std::chrono::seconds(10), [] { return calls >= 3; });
    EXPECT_GE(calls, 3);
    EXPECT_EQ(seenUser, 77u);
  }
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
  // The first kill ended the id, so a second one finds no timer.
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
  // A zero delay and a null callback are both refused, with 0 in place of an id.
  EXPECT_EQ(timeSetEvent(0, 1, cb, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(5, 1, nullptr, 0, TIME_PERIODIC), 0u);
}

}  // namespace
