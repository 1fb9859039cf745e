/*
 * Drives RaceKeys, the key handler of a running race, with simulated key presses and checks the
 * global state each press leaves behind. A test sets the globals it depends on, presses keys, then
 * reads the globals back. Where repetition matters, hold and release bracket several RaceKeys
 * calls; where one press is enough, tap is used. Cases inside one test share these globals, so
 * values changed by an earlier press are either reset or deliberately carried into the next step.
 */
#include <filesystem>

#include "engine/sound/sound.h"
#include "game/state/net_notice.h"
#include "game/state/utils.h"
#include "game/view/screen.h"
#include "platform/dsound/dsound.h"
#include "platform/glide/glide.h"
#include "tests/game/program/controls_fixture.h"
#include "tests/support/cdfixture.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

namespace {

using RaceKeysTest = ControlsTest;

TEST_F(RaceKeysTest, HeldPPausesOnceAndTheNextPressResumes) {
  hold(KEY_P);
  for (int k = 0; k < 5; ++k) RaceKeys();
  EXPECT_EQ(racePaused, 1);
  EXPECT_EQ(lastRaceKey, KEY_P);
  // RaceKeys has to run once with the key up, because that call is what clears lastRaceKey and
  // lets the next P count as a new press.
  release(KEY_P);
  RaceKeys();
  EXPECT_EQ(lastRaceKey, 0u);  // no race key held
  tap(KEY_P);
  EXPECT_EQ(racePaused, 0);
  // Any key of the table counts as held, whether it acts or not.
  hold(KEY_P);
  RaceKeys();
  release(KEY_P);
  // N goes down with no RaceKeys call since P came up, so the handler sees a key held both times
  // and lastRaceKey keeps the key that began the hold.
  hold(KEY_N);
  RaceKeys();
  EXPECT_EQ(lastRaceKey, KEY_P);
  release(KEY_N);
  RaceKeys();
  EXPECT_EQ(lastRaceKey, 0u);
}

TEST_F(RaceKeysTest, PausingWhileAcceleratingStaysPaused) {
  // Player 1 accelerates with Up, which also moves the pause menu.
  hold(KEY_UP);
  RaceKeys();
  hold(KEY_P);
  RaceKeys();
  EXPECT_EQ(racePaused, 1);
  EXPECT_EQ(pauseMenuItem, 3);  // Up in the same call: from CONTINUE to CD TRACK
  // Both keys stay down and nothing may repeat: five more pause toggles would take racePaused from
  // 1 to 0, and five more steps up would move the menu off item 3.
  for (int k = 0; k < 5; ++k) RaceKeys();
  EXPECT_EQ(racePaused, 1);
  EXPECT_EQ(pauseMenuItem, 3);
  // Up is still held while P is released and pressed again, so the new P press must be recognised
  // although a race key was down all along.
  release(KEY_P);
  RaceKeys();
  hold(KEY_P);
  RaceKeys();
  EXPECT_EQ(racePaused, 0);
}

TEST_F(RaceKeysTest, PauseSilencesOnlyALocalGame) {
  dsFakeReset();
  SoundSetup setup{10, 100, 8};
  ASSERT_EQ(sndInit(&setup), 1u);
  soundEffectsOn = 1;
  for (int role : {NET_ROLE_HOST, NET_ROLE_CLIENT, NET_ROLE_LOCAL}) {
    netSession.role = role;
    racePaused = 0;
    // Sound must be playing before the press, otherwise the local case would pass without the
    // pause having silenced anything.
    sndUpdate();
    ASSERT_TRUE(dsFakePlaying());
    tap(KEY_P);
    ASSERT_EQ(racePaused, 1);
    EXPECT_EQ(dsFakePlaying(), role != NET_ROLE_LOCAL) << role;
  }
  sndExit();
}

TEST_F(RaceKeysTest, PQuestionAndEscRules) {
  // P while a question is open closes it with the confirm box.
  racePaused = 1;
  confirmKind = 1;
  questionOpen = 1;
  tap(KEY_P);
  EXPECT_EQ(racePaused, 0);
  EXPECT_EQ(confirmKind, 0);
  EXPECT_EQ(questionOpen, 0);
  // Esc that closes a question does not also pause with the same press.
  racePaused = 1;
  confirmKind = 1;
  questionOpen = 1;
  hold(KEY_ESC);
  // The first call closes the question. If the other three took the held Esc as a pause key, they
  // would toggle racePaused 1, 0, 1, 0 and fail the check below.
  for (int k = 0; k < 4; ++k) RaceKeys();
  EXPECT_EQ(confirmKind, 0);
  EXPECT_EQ(questionOpen, 0);
  EXPECT_EQ(racePaused, 1);
  release(KEY_ESC);
  RaceKeys();
  tap(KEY_ESC);
  EXPECT_EQ(racePaused, 0);
  // Esc on a results question leaves, every frame it is held, and never pauses.
  questionOpen = 1;
  hold(KEY_ESC);
  RaceKeys();
  EXPECT_EQ(raceRestart, 2);
  EXPECT_EQ(leaveRequested, 1);
  // The question disappears while Esc is still down, and the held key must not now be taken for a
  // fresh press that pauses.
  questionOpen = 0;
  RaceKeys();
  EXPECT_EQ(racePaused, 0);
}

TEST_F(RaceKeysTest, ScreenshotOncePerPressOfTheBoardsPicture) {
  qxtest::TempDir dir;
  qxtest::WorkingFolder inDir(dir.path());
  glideConfigure(glideDefaultConfig());
  grGlideInit();
  ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0));
  // Closing on scope exit also covers the ASSERT lines below, which return from the test early.
  qxtest::OnExit closeBoard([] { grSstWinClose(); });
  grBufferClear(0xFF2040A0u, 0, 0);  // the picture being drawn, in the back buffer
  // The swap brings the coloured picture to the front and the next clear blacks out the back
  // buffer, so the file shows which of the two was saved.
  grBufferSwap(0);
  grBufferClear(0, 0, 0);
  screenshotCounter = 0;
  hold(KEY_F12);
  for (int k = 0; k < 3; ++k) RaceKeys();
  release(KEY_F12);
  RaceKeys();
  EXPECT_EQ(screenshotCounter, 1);
  const std::string t = dir.read("VNT0.TGA");
  // An 18-byte header and three bytes per pixel: 18 + 921600 = 921618 bytes.
  ASSERT_EQ(t.size(), 18u + 640 * 480 * 3);
  const uint16_t shown = glideFrontBuffer()[0];
  // Widens the 5-bit red field to 8 bits by repeating its top bits below: 4 becomes 32 | 1 = 33.
  const uint8_t r = uint8_t((shown >> 11) << 3 | (shown >> 11) >> 2);
  EXPECT_NE(shown, 0) << "the cleared back buffer is not the picture shown";
  // TGA stores a pixel as blue, green, red, so red is at offset 2. The first and last pixels are
  // both compared, which also covers the far end of the data.
  EXPECT_EQ(uint8_t(t[18 + 2]), r);
  EXPECT_EQ(uint8_t(t[18 + 3 * (640 * 480 - 1) + 2]), r);
  tap(KEY_F12);
  EXPECT_EQ(screenshotCounter, 2);
}

TEST_F(RaceKeysTest, ViewSizeLimitsAndTheFinish) {
  viewSize = 1;
  tap(KEY_EQUALS);
  EXPECT_EQ(viewSize, 0);
  tap(KEY_EQUALS);
  EXPECT_EQ(viewSize, 0);
  EXPECT_EQ(savedViewSize, 0);
  // From 0 the size goes 1, 2, 3 and the last two presses change nothing.
  for (int k = 0; k < 5; ++k) tap(KEY_MINUS);
  EXPECT_EQ(viewSize, 3);
  EXPECT_EQ(savedViewSize, 3);
  // A nonzero afterFinishTimer blocks the size keys; otherwise this press would bring viewSize
  // down to 2.
  afterFinishTimer = 10;
  tap(KEY_EQUALS);
  EXPECT_EQ(viewSize, 3);
}

TEST_F(RaceKeysTest, PauseMenuSkipsRestartWhereNoneIsOffered) {
  struct Case {
    int role, retries, results, delay;
    bool skipped;
  };
  for (const Case& c : {Case{NET_ROLE_LOCAL, 3, 0, 0, false}, Case{NET_ROLE_CLIENT, 3, 0, 0, true},
                        Case{NET_ROLE_LOCAL, 0, 0, 0, true}, Case{NET_ROLE_LOCAL, 3, 6, 0, true},
                        Case{NET_ROLE_LOCAL, 3, 0, 1, true}}) {
    // Only the first case offers a restart. Each other case changes one condition, and that alone
    // makes Down go from 0 to 2 and Up from 2 to 0, passing over item 1.
    netSession.role = c.role;
    championshipRetries = c.retries;
    resultsState = c.results;
    quitDelay = c.delay;
    racePaused = 1;
    pauseMenuItem = 0;
    tap(KEY_DOWN);
    EXPECT_EQ(pauseMenuItem, c.skipped ? 2 : 1) << c.role << c.retries << c.results << c.delay;
    pauseMenuItem = 2;
    tap(KEY_UP);
    EXPECT_EQ(pauseMenuItem, c.skipped ? 0 : 1);
  }
  quitDelay = 0;
  resultsState = 0;
  netSession.role = NET_ROLE_LOCAL;
  championshipRetries = 3;
  // The menu wraps at both ends: Down from 3 gives 0, and Up from 0 gives 3.
  pauseMenuItem = 3;
  tap(KEY_DOWN);
  EXPECT_EQ(pauseMenuItem, 0);
  tap(KEY_UP);
  EXPECT_EQ(pauseMenuItem, 3);
  // A question open: the arrows leave the menu alone.
  confirmKind = 1;
  tap(KEY_UP);
  EXPECT_EQ(pauseMenuItem, 3);
}

TEST_F(RaceKeysTest, CdKeysWithAndWithoutADisc) {
  racePaused = 1;
  pauseMenuItem = 3;
  raceSetup.cdTrack = 2;
  cdTrackPlaying = 2;
  qxtest::TempDir disc;
  // This folder is never created, so there is no disc, and Right must leave both the setting and
  // the playing track alone.
  mciStandInSetDiscFolder(disc.file("none"));
  cdOpen();
  tap(KEY_RIGHT);
  EXPECT_EQ(raceSetup.cdTrack, 2);
  EXPECT_EQ(cdTrackPlaying, 2);
  for (int t = 1; t <= 4; ++t) ASSERT_TRUE(qxtest::writeCdTrack(disc.path(), t, 75));
  mciStandInSetDiscFolder(disc.path());
  cdClose();
  cdOpen();
  raceTrack = 5;  // its own track is 6, more than the disc has
  raceSetup.cdTrack = -1;
  // Left at -1 goes no lower. As track 6 is not on the disc, the test only requires a playing
  // track from 1 to 4, not a particular one.
  tap(KEY_LEFT);
  EXPECT_EQ(raceSetup.cdTrack, -1);
  EXPECT_GE(cdTrackPlaying, 1);
  EXPECT_LE(cdTrackPlaying, 4);
  tap(KEY_RIGHT);
  EXPECT_EQ(raceSetup.cdTrack, 0);
  EXPECT_EQ(cdTrackPlaying, 4);
  // From 0 the setting climbs 1, 2, 3, 4 and the last two presses stop at the disc's four tracks.
  for (int k = 0; k < 6; ++k) tap(KEY_RIGHT);
  EXPECT_EQ(raceSetup.cdTrack, 4);
  EXPECT_EQ(cdTrackPlaying, 4);
  // Only on the CD item.
  pauseMenuItem = 2;
  tap(KEY_LEFT);
  EXPECT_EQ(raceSetup.cdTrack, 4);
  cdClose();
}

TEST_F(RaceKeysTest, YesKeysByLanguageAndNo) {
  struct Case {
    int language;
    uint32_t yes;
  };
  for (const Case& c : {Case{0, KEY_Y}, Case{1, KEY_J}, Case{2, KEY_S}, Case{3, KEY_S}, Case{4, KEY_J},
                        Case{5, KEY_O}}) {
    raceSetup.language = c.language;
    for (uint32_t other : {KEY_Y, KEY_J, KEY_S, KEY_O}) {
      // Every key starts from the same open quit question, so a yes accepted for one key cannot
      // carry over to the next.
      raceEndRequest = 0;
      racePaused = 1;
      confirmKind = 1;
      questionOpen = 1;
      tap(other);
      EXPECT_EQ(raceEndRequest, other == c.yes ? 1 : 0) << c.language << " " << other;
    }
    EXPECT_EQ(YesKeyOf(c.language), c.yes);
    tap(KEY_N);
    EXPECT_EQ(confirmKind, 0);
    EXPECT_EQ(questionOpen, 0);
  }
}

TEST_F(RaceKeysTest, YesAndNoOnTheHostAndTheClient) {
  struct Case {
    int role, kind;
    int restart, notice, endRequest, leave;
  };
  // Quit (1), restart (2) and the results question (0), in a single race.
  for (const Case& c : {Case{NET_ROLE_LOCAL, 1, 0, 0, 1, 0}, Case{NET_ROLE_HOST, 1, 0, NET_NOTICE_HOST_QUIT, 0, 0},
                        Case{NET_ROLE_CLIENT, 1, 0, NET_NOTICE_PLAYER_QUIT, 0, 0}, Case{NET_ROLE_LOCAL, 2, 1, 0, 1, 0},
                        Case{NET_ROLE_HOST, 2, 1, NET_NOTICE_HOST_RESTART, 0, 0}, Case{NET_ROLE_LOCAL, 0, 1, 0, 0, 1},
                        Case{NET_ROLE_HOST, 0, 0, NET_NOTICE_HOST_RESTART, 0, 0}}) {
    // A local yes to quit or restart sets raceEndRequest, while the host and client post a notice
    // and leave it 0. Host with kind 2, for example, gives raceRestart 1 and
    // NET_NOTICE_HOST_RESTART.
    netSession.role = c.role;
    raceRestart = netNotice = raceEndRequest = leaveRequested = 0;
    hostRestartTimer = 0;
    confirmKind = c.kind;
    questionOpen = 1;
    // 7 is a marker: a client that quits must overwrite it with 0.
    noticePlayer = 7;
    // O is the yes key of language 5 only, among languages 0 to 5.
    tap(KEY_O);
    EXPECT_EQ(raceRestart, c.restart) << c.role << " " << c.kind;
    EXPECT_EQ(netNotice, c.notice) << c.role << " " << c.kind;
    EXPECT_EQ(raceEndRequest, c.endRequest) << c.role << " " << c.kind;
    EXPECT_EQ(leaveRequested, c.leave) << c.role << " " << c.kind;
    if (c.notice == NET_NOTICE_PLAYER_QUIT) { EXPECT_EQ(noticePlayer, 0); }
    // The host's yes to a results question starts this timer and leaves raceRestart at 0, where
    // the local game sets it to 1 at once.
    if (c.role == NET_ROLE_HOST && c.kind == 0) { EXPECT_EQ(hostRestartTimer, 1); }
  }
  // Restart in a championship: the quit delay and one retry less.
  netSession.role = NET_ROLE_LOCAL;
  raceMode = 0;
  confirmKind = 2;
  questionOpen = 1;
  raceEndRequest = 0;
  tap(KEY_O);
  EXPECT_EQ(quitDelay, 1);
  EXPECT_EQ(championshipRetries, 2);
  EXPECT_EQ(raceEndRequest, 0);
  // In the network phases a yes ends the race at once.
  quitDelay = 0;
  netSession.phase = NET_PHASE_WAITING;
  confirmKind = 1;
  questionOpen = 1;
  tap(KEY_O);
  EXPECT_EQ(raceEndRequest, 1);
  // No to a results question: the host quits for everybody, others leave.
  netSession.phase = NET_PHASE_RACING;
  for (int role : {NET_ROLE_LOCAL, NET_ROLE_HOST}) {
    netSession.role = role;
    confirmKind = 0;
    questionOpen = 1;
    raceRestart = leaveRequested = netNotice = hostQuitTimer = 0;
    tap(KEY_N);
    const bool host = role == NET_ROLE_HOST;
    // Others get raceRestart 2, the same result as Esc on a results question; the host keeps 0 and
    // starts hostQuitTimer.
    EXPECT_EQ(raceRestart, host ? 0 : 2);
    EXPECT_EQ(leaveRequested, host ? 0 : 1);
    EXPECT_EQ(netNotice, host ? NET_NOTICE_HOST_QUIT : 0);
    EXPECT_EQ(hostQuitTimer, host ? 1 : 0);
  }
}

TEST_F(RaceKeysTest, EnterOnThePauseMenu) {
  screenWidth = 640;
  screenHeight = 480;
  racePaused = 1;
  pauseMenuItem = 0;
  viewSize = 1;
  // A planted byte shows that resuming also wipes the overlay.
  overlayBuffer[100] = 7;
  tap(KEY_ENTER);
  EXPECT_EQ(racePaused, 0);
  EXPECT_EQ(overlayBuffer[100], 0);
  racePaused = 1;
  pauseMenuItem = 1;
  raceMode = 0;
  championshipRetries = 0;
  tap(KEY_PAD_ENTER);
  EXPECT_EQ(confirmKind, 0);  // no retry left in a championship
  championshipRetries = 1;
  tap(KEY_ENTER);
  EXPECT_EQ(confirmKind, 2);
  EXPECT_EQ(questionOpen, 1);
  // The restart question is still open, so Enter on this item must replace kind 2 with kind 1.
  pauseMenuItem = 2;
  tap(KEY_ENTER);
  EXPECT_EQ(confirmKind, 1);
  pauseMenuItem = 3;
  confirmKind = questionOpen = 0;
  tap(KEY_ENTER);
  EXPECT_EQ(confirmKind, 0);
  EXPECT_EQ(racePaused, 1);
}

TEST_F(RaceKeysTest, EnterOnEachResultsState) {
  raceMode = 0;
  // 8: back to the menus.
  resultsState = 8;
  tap(KEY_ENTER);
  EXPECT_EQ(leaveRequested, 1);
  EXPECT_EQ(raceRestart, 0);
  // 7: retry when offered and chosen, otherwise leave.
  leaveRequested = 0;
  resultsState = 7;
  retryOffered = 1;
  resultsChoice = 0;
  tap(KEY_ENTER);
  EXPECT_EQ(raceRestart, 1);
  EXPECT_EQ(restartDelay, 1);
  EXPECT_EQ(championshipRetries, 2);
  EXPECT_EQ(leaveRequested, 0);
  // restartDelay is still 1, so this Enter must not use up a second retry.
  tap(KEY_ENTER);
  EXPECT_EQ(championshipRetries, 2);  // a retry is under way
  restartDelay = 0;
  resultsChoice = 1;
  tap(KEY_ENTER);
  EXPECT_EQ(raceRestart, 0);
  EXPECT_EQ(leaveRequested, 1);
  // 5: retry offered restarts; otherwise on to 6 (8 in split screen).
  leaveRequested = 0;
  resultsState = 5;
  // retryOffered is still 1 from state 7. Here Enter sets leaveRequested along with raceRestart,
  // which state 7 does not do for a retry.
  tap(KEY_ENTER);
  EXPECT_EQ(raceRestart, 1);
  EXPECT_EQ(leaveRequested, 1);
  for (int split : {0, 1}) {
    leaveRequested = 0;
    retryOffered = 0;
    raceSplitScreen = split;
    resultsState = 5;
    tap(KEY_ENTER);
    EXPECT_EQ(resultsState, split ? 8 : 6);
  }
  raceSplitScreen = 0;
  // 3: a player in the points goes on to the scores, the others put out in their places.
  resultsState = 3;
  car(0).out = 1;
  // Place 2 counts as in the points and leads to state 4; place 5, tried further down, skips to
  // state 6.
  car(0).finishPlace = 2;
  car(3).out = 0;
  // Car 3 is still racing, so Enter has to put it out and give it a finishing place.
  car(3).racePosition = 4;
  tvCameraIndex = 3;
  tap(KEY_ENTER);
  EXPECT_EQ(resultsState, 4);
  EXPECT_EQ(resultsRow, carCount - 1);
  EXPECT_EQ(resultsRevealCounter, 319);
  EXPECT_EQ(tvCameraIndex, 0);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(car(i).out, 1) << i;
  EXPECT_GE(car(3).finishPlace, 1);
  car(0).finishPlace = 5;
  resultsState = 3;
  tap(KEY_ENTER);
  EXPECT_EQ(resultsState, 6);
  // 1: the scores page.
  resultsState = 1;
  tap(KEY_ENTER);
  EXPECT_EQ(resultsState, 2);
  EXPECT_EQ(outCarCount, 6);
  EXPECT_EQ(tvCameraIndex, 1);
  // Not in other modes.
  raceMode = 1;
  resultsState = 1;
  tap(KEY_ENTER);
  EXPECT_EQ(resultsState, 1);
}

TEST_F(RaceKeysTest, TabGraveAndTheRetryChoice) {
  // The fourth press lands on 0 and the fifth on 1, so the camera index wraps round. Once
  // leaveRequested is set, Tab no longer moves it.
  for (int k = 0; k < 4; ++k) tap(KEY_TAB);
  EXPECT_EQ(tvCameraIndex, 0);
  tap(KEY_TAB);
  EXPECT_EQ(tvCameraIndex, 1);
  leaveRequested = 1;
  tap(KEY_TAB);
  EXPECT_EQ(tvCameraIndex, 1);
  leaveRequested = 0;
  tap(KEY_GRAVE);
  EXPECT_EQ(resultsAltView, 1);
  raceMode = 0;
  resultsState = 7;
  tap(KEY_UP);
  EXPECT_EQ(resultsChoice, 1);
  tap(KEY_DOWN);
  EXPECT_EQ(resultsChoice, 0);
  // While paused, Up no longer reaches the retry choice, which would otherwise become 1 again.
  racePaused = 1;
  tap(KEY_UP);
  EXPECT_EQ(resultsChoice, 0);
}

}  // namespace
