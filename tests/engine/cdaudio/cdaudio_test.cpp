#include "engine/cdaudio/cdaudio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/winmm/winmm.h"
#include "tests/support/cdfixture.h"
#include "tests/support/tempdir.h"

namespace {

class CdAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    win32Configure(Win32Config{});
    mciStandInReset();
    std::memset(&cdState, 0, sizeof cdState);
    std::memset(&cdToc, 0, sizeof cdToc);
  }
  void TearDown() override { mciStandInReset(); }
  // Tracks starting at 150, 10000 and 20000 frames, disc length 30000.
  void threeTracks() {
    // The third argument is the length in frames. The first track begins at 150, so the next ones
    // begin at 150 + 9850 = 10000 and 10000 + 10000 = 20000.
    ASSERT_TRUE(qxtest::writeCdTrack(disc.path(), 1, 9850));
    ASSERT_TRUE(qxtest::writeCdTrack(disc.path(), 2, 10000));
    ASSERT_TRUE(qxtest::writeCdTrack(disc.path(), 3, 10150));
    mciStandInSetDiscFolder(disc.path());
    ASSERT_EQ(cdOpen(), 1);
  }
  static std::string lastCommand() { return mciLog().empty() ? "" : mciLog().back().command; }
  qxtest::TempDir disc;
};

TEST_F(CdAudio, OpenSendsItsThreeCommands) {
  threeTracks();
  ASSERT_EQ(mciLog().size(), 3u);
  EXPECT_EQ(mciLog()[0].command, "open cdaudio");
  EXPECT_EQ(mciLog()[1].command, "set cdaudio audio all on");
  EXPECT_EQ(mciLog()[2].command, "set cdaudio time format msf");
  EXPECT_EQ(cdOpen(), 0);  // already open: the first command fails
  EXPECT_EQ(cdClose(), 1);
  EXPECT_EQ(cdClose(), 0);
}

TEST_F(CdAudio, TableOfContents) {
  threeTracks();
  ASSERT_EQ(cdReadToc(), 1);
  EXPECT_EQ(cdToc.trackCount, 3u);
  // Entry 0 describes the whole disc, with the start of track 1 and the total length. The entry
  // after the last track holds the end of the disc, 150 + 30000 = 30150.
  EXPECT_EQ(cdToc.trackStart[0], 150u);
  EXPECT_EQ(cdToc.trackStart[1], 150u);
  EXPECT_EQ(cdToc.trackStart[2], 10000u);
  EXPECT_EQ(cdToc.trackStart[3], 20000u);
  EXPECT_EQ(cdToc.trackStart[4], 30150u);
  EXPECT_EQ(cdToc.trackLength[0], 30000u);
  EXPECT_EQ(cdToc.trackLength[1], 9850u);
  EXPECT_EQ(cdToc.trackLength[2], 10000u);
  EXPECT_EQ(cdToc.trackLength[3], 10150u);
}

TEST_F(CdAudio, PlayTrackSendsTheRangeOfTheTrack) {
  threeTracks();
  ASSERT_EQ(cdReadToc(), 1);
  struct Case { uint32_t track; const char* command; };
  // The end of a range is its last frame, not the start of the next track. Track 2 covers 10000 to
  // 19999, and 19999 is 4 * 4500 + 26 * 75 + 49, or 04:26:49.
  for (const Case& c : {Case{2, "play cdaudio from 02:13:25 to 04:26:49"},
                        Case{1, "play cdaudio from 00:02:00 to 02:13:24"},
                        Case{3, "play cdaudio from 04:26:50 to 06:41:74"}}) {
    ASSERT_EQ(cdPlayTrack(c.track), 1);
    EXPECT_EQ(lastCommand(), c.command);
    EXPECT_EQ(mciLog().back().result, 0u) << c.command;
  }
  const size_t sent = mciLog().size();
  // The table has entries 0 and 4, but they are not tracks, so both numbers must be refused before
  // any command goes out.
  EXPECT_EQ(cdPlayTrack(0), 0);
  EXPECT_EQ(cdPlayTrack(4), 0);
  EXPECT_EQ(mciLog().size(), sent);  // nothing sent
  // The arguments are a start and a length: two frames from 4499 end at 4500, which carries over
  // into the next minute.
  ASSERT_EQ(cdPlayRange(4499, 2), 1);
  EXPECT_EQ(lastCommand(), "play cdaudio from 00:59:74 to 01:00:00");
}

TEST_F(CdAudio, StatusFollowsThePlayingDisc) {
  threeTracks();
  ASSERT_EQ(cdReadToc(), 1);
  ASSERT_EQ(cdStatus(), 1);
  EXPECT_EQ(cdState.mediaPresent, 1u);
  EXPECT_EQ(cdState.discChanged, 1u);  // 6 minutes, first seen
  EXPECT_EQ(cdState.playing, 0u);
  ASSERT_EQ(cdStatus(), 1);
  EXPECT_EQ(cdState.discChanged, 0u);
  ASSERT_EQ(cdPlayTrack(2), 1);
  win32AdvanceClock(3 * 1000000 + 500000);  // 262 frames into track 2
  ASSERT_EQ(cdStatus(), 1);
  EXPECT_EQ(lastCommand(), "status cdaudio position track 2");
  EXPECT_EQ(cdIsPlaying(), 1);
  EXPECT_EQ(cdState.playing, 1u);
  EXPECT_EQ(cdState.currentTrack, 2u);
  // 3.5 seconds are 262.5 frames, cut to 262, and track 2 starts at 10000. Within the track that
  // is 3 seconds and 37 frames; from the start of the disc it is 02:16:62.
  EXPECT_EQ(cdState.position, 10262u);
  EXPECT_EQ(cdState.trackPosition, 262);
  EXPECT_EQ(cdState.trackMinutes, 0);
  EXPECT_EQ(cdState.trackSeconds, 3);
  EXPECT_EQ(cdState.trackFrames, 37);
  EXPECT_EQ(cdState.absoluteMinutes, 2);
  EXPECT_EQ(cdState.absoluteSeconds, 16);
  EXPECT_EQ(cdState.absoluteFrames, 62);
  EXPECT_EQ(cdStop(), 1);
  EXPECT_EQ(cdIsPlaying(), 0);
}

TEST_F(CdAudio, TrackTwelveEndsTheCommandWithItsDigits) {
  for (int t = 1; t <= 12; ++t) ASSERT_TRUE(qxtest::writeCdTrack(disc.path(), t, 75));
  mciStandInSetDiscFolder(disc.path());
  ASSERT_EQ(cdOpen(), 1);
  ASSERT_EQ(cdReadToc(), 1);
  EXPECT_EQ(cdToc.trackCount, 12u);
  EXPECT_EQ(lastCommand(), "status cdaudio position track 12");
  ASSERT_EQ(cdPlayTrack(12), 1);
  ASSERT_EQ(cdPlayTrack(3), 1);
  // A fifth of a second is 15 frames, well inside the 75-frame track, so track 3 is still the
  // current one.
  win32AdvanceClock(200000);
  ASSERT_EQ(cdStatus(), 1);
  EXPECT_EQ(cdState.currentTrack, 3u);
  // The status copy of the command was rewritten with a shorter number.
  EXPECT_EQ(lastCommand(), "status cdaudio position track 3");
}

TEST_F(CdAudio, NoDiscFailsAtTheMediaQuery) {
  mciStandInSetDiscFolder(disc.file("empty drive"));
  ASSERT_EQ(cdOpen(), 1);
  // Set by hand so that the check below proves the failing query clears it.
  cdState.mediaPresent = 1;
  EXPECT_EQ(cdStatus(), 0);
  EXPECT_EQ(cdState.mediaPresent, 0u);
  EXPECT_EQ(cdReadToc(), 0);
  EXPECT_EQ(cdToc.trackCount, 0u);
  EXPECT_EQ(cdIsPlaying(), 0);
  EXPECT_EQ(cdPlayTrack(1), 0);
}

TEST_F(CdAudio, NotOpenFailsEverything) {
  EXPECT_EQ(cdStatus(), 0);
  EXPECT_EQ(cdReadToc(), 0);
  EXPECT_EQ(cdStop(), 0);
  EXPECT_EQ(cdSetAudio(1), 0);
}

TEST_F(CdAudio, AudioSwitch) {
  threeTracks();
  // Accepted values run from 0 to 255, with 0 for off and 255 for on; one step outside either end
  // is refused.
  EXPECT_EQ(cdSetAudio(256), 0);
  EXPECT_EQ(cdSetAudio(-1), 0);
  EXPECT_EQ(cdSetAudio(0), 1);
  EXPECT_EQ(lastCommand(), "set cdaudio audio all off");
  EXPECT_TRUE(mciStandInMuted());
  EXPECT_EQ(cdSetAudio(255), 1);
  EXPECT_EQ(lastCommand(), "set cdaudio audio all on");
  EXPECT_FALSE(mciStandInMuted());
}

TEST(CdMsf, FormatAndParse) {
  struct Case { uint32_t frames; const char* text; };
  for (const Case& c : {Case{4499, "00:59:74"}, Case{0, "00:00:00"}, Case{10000, "02:13:25"},
                        Case{19999, "04:26:49"}, Case{99 * 4500 + 4499, "99:59:74"},
                        Case{200 * 4500, "99:00:00"}}) {  // beyond two places: held at 99
    // The text is written into the middle of a longer string. The exclamation mark has to survive,
    // so exactly eight characters may be written, with no terminating zero.
    char place[] = "from XX:XX:XX!";
    ASSERT_EQ(cdFormatMsf(c.frames, place + 5, sizeof place - 5), 1);
    EXPECT_EQ(std::string(place), std::string("from ") + c.text + "!");
    // A clamped time cannot be read back: 900000 frames print as 99:00:00, which parses to 445500.
    if (c.frames < 100 * 4500) {
      EXPECT_EQ(cdParseFrames(c.text), c.frames);
    }
  }
  // Six bytes are too few for the eight characters, so the call fails and leaves the buffer as it
  // was.
  char tiny[] = "XX:XX";
  EXPECT_EQ(cdFormatMsf(5, tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "XX:XX");
  EXPECT_EQ(cdParsePacked("02:13:25"), (2u << 16) | (13u << 8) | 25u);
  // Missing parts count as zero, so a lone number is taken as minutes.
  EXPECT_EQ(cdParseFrames("7"), 7u * 4500);
  EXPECT_EQ(cdParseFrames(""), 0u);
  EXPECT_EQ(cdParseFrames("1:"), 4500u);
  cdParseFrames("99999999999999999999:99999999999:9");  // absurd replies do not overflow
}

}  // namespace
