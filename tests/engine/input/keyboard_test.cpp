#include "engine/input/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dinput/dinput.h"

namespace {

uint32_t testNow = 0;
uint32_t testClock() { return testNow; }

// Key codes by name.
constexpr uint8_t A = 0x1E, B = 0x30, C = 0x2E, Q = 0x10, TAB = 0x0F, UP = 0xC8, ENTER = 0x1C;

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    win32Configure(Win32Config{});
    dinputStandInReset();
    testNow = 1000;
    keySetClock(testClock);
    keyResetHooks();
    ASSERT_EQ(keyInit(500, 50), 1);
  }
  void TearDown() override {
    keyExit();
    keySetClock(nullptr);
    keyResetHooks();  // a case's hooks outlive it otherwise
    dinputStandInReset();
  }
  static void press(uint8_t k) { dinputKeyEvent(k, true); }
  static void release(uint8_t k) { dinputKeyEvent(k, false); }
  static void tap(std::initializer_list<uint8_t> keys) {
    for (uint8_t k : keys) {
      press(k);
      release(k);
    }
    keyPoll();
  }
};

TEST_F(Keyboard, TablesFollowTheEvents) {
  struct Step {
    std::vector<std::pair<uint8_t, bool>> events;
    bool clearPressed;  // the consumer handles the press before the next poll
    int down, pressed, held;
  };
  // One key through press, a repeated press report, consumer clear, and release.
  const std::vector<Step> steps = {
      {{{A, true}}, false, 1, 1, 1},
      {{}, false, 1, 1, 1},              // stays set until cleared
      {{{A, true}}, true, 1, 0, 1},      // a second press report does not set it again
      {{{A, false}}, false, 0, 0, 0},
      {{{A, true}, {A, false}, {A, true}}, false, 1, 1, 1},  // a new press after a release does
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    for (auto [k, p] : steps[i].events) dinputKeyEvent(k, p);
    if (steps[i].clearPressed) keyPressed[A] = 0;
    keyPoll();
    EXPECT_EQ(keyDown[A], steps[i].down) << i;
    EXPECT_EQ(keyPressed[A], steps[i].pressed) << i;
    EXPECT_EQ(keyHeld[A], steps[i].held) << i;
    EXPECT_EQ(keyIsDown(A), steps[i].down) << i;
  }
}

TEST_F(Keyboard, IsDownReadsTheLowEightBits) {
  press(0xC3);
  keyPoll();
  EXPECT_EQ(keyIsDown(0x1C3), 1);
  EXPECT_EQ(keyIsDown(0xC3), 1);
  EXPECT_EQ(keyIsDown(0xC4), 0);
}

TEST_F(Keyboard, RepeatComesAfterDelayPlusIntervalThenEveryInterval) {
  press(UP);
  keyPoll();
  EXPECT_EQ(keyRepeat[UP], 1);  // the press itself
  keyRepeat[UP] = 0;
  struct Case { uint32_t advance; int repeat; uint32_t timer; };
  for (const Case& c : {Case{549, 0, 549}, Case{1, 1, 500}, Case{49, 0, 549}, Case{1, 1, 500},
                        Case{120, 1, 570}}) {
    keyRepeat[UP] = 0;
    testNow += c.advance;
    keyPoll();
    EXPECT_EQ(keyRepeat[UP], c.repeat) << c.advance;
    EXPECT_EQ(keyRepeatTimer[UP], c.timer) << c.advance;
  }
  release(UP);
  keyPoll();
  EXPECT_EQ(keyRepeat[UP], 0);
  EXPECT_EQ(keyRepeatTimer[UP], 0u);
}

TEST_F(Keyboard, LostInputDropsThePollAndKeepsItsTime) {
  press(A);
  keyPoll();
  press(B);
  dinputFocusLost();
  testNow += 300;
  keyPoll();  // lost: re-acquired, nothing processed, last poll time kept
  EXPECT_EQ(keyDown[B], 0);
  EXPECT_EQ(keyDown[A], 1);  // held across the loss until its release arrives
  press(B);
  testNow += 300;
  keyPoll();
  EXPECT_EQ(keyDown[B], 1);
  // The lost poll counted its 300 ms and, its time being kept, the next one counts them again.
  EXPECT_EQ(keyRepeatTimer[A], 300u + 600u - 50u);
  EXPECT_EQ(keyRepeat[A], 1);
}

TEST_F(Keyboard, OverflowStillProcessesTheKeptEvents) {
  for (int i = 0; i < 20; ++i) {
    press(Q);
    release(Q);
  }
  press(ENTER);
  keyPoll();
  EXPECT_EQ(keyDown[ENTER], 1);  // among the newest 32 events
  EXPECT_EQ(keyDown[Q], 0);
}

TEST_F(Keyboard, OpeningFailsAtTheFirstFailingStep) {
  keyExit();
  for (int step = 1; step <= 5; ++step) {
    dinputStandInFailStep(step);
    EXPECT_EQ(keyInit(500, 50), 0) << step;
    keyExit();
    EXPECT_EQ(dinputStandInDevices(), 0) << step;
  }
  // A failed acquire does not fail the open; every poll then only moves the poll time on.
  dinputStandInFailStep(6);
  ASSERT_EQ(keyInit(500, 50), 1);
  dinputStandInFailStep(0);
  press(A);
  keyPoll();
  EXPECT_EQ(keyDown[A], 0);
}

TEST_F(Keyboard, OpenClearsTablesAndCloseKeepsThem) {
  press(A);
  tap({B});
  ASSERT_GT(keyTypedText().length, 0u);
  EXPECT_EQ(keyClose(), 1);
  EXPECT_EQ(keyDown[A], 1);
  keyPoll();  // closed: harmless
  EXPECT_EQ(keyReinit(), 1);
  EXPECT_EQ(keyDown[A], 0);
  // What was typed before the open is gone.
  EXPECT_EQ(keyTypedText().length, 0u);
  EXPECT_EQ(keyTyped("B"), 0);
  EXPECT_EQ(dinputStandInDevices(), 1);
  EXPECT_EQ(keyInit(500, 50), 1);  // a second open does not leak the first device
  EXPECT_EQ(dinputStandInDevices(), 1);
}

TEST_F(Keyboard, HooksSeeEveryEventUntilReset) {
  static std::vector<std::pair<int, int>> seen;
  seen.clear();
  keyboardHooks.keyEventHook = [](int32_t p, int32_t c) { seen.push_back({p, c}); };
  tap({A});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(1, int(A)));
  EXPECT_EQ(seen[1], std::make_pair(0, int(A)));
  keyResetHooks();
  tap({A});
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(keyboardHooks.keyEventHook.load(), nullptr);
  EXPECT_EQ(keyboardHooks.keyTickHook.load(), nullptr);
}

TEST_F(Keyboard, TimedModeStartsAndStopsItsTimer) {
  keyExit();
  // A long period: the timer exists but never fires during the test.
  EXPECT_EQ(keyInitTimed(100000, 500, 50), 1);
  EXPECT_EQ(keyReinit(), 1);
  EXPECT_EQ(keyExit(), 1);
}

// The timed mode polls on the timer's thread while this one, standing for the game's, feeds the
// device and reads the tables: what the timer writes is seen here, and nothing fires after the exit.
std::atomic<uint32_t> timedNow{1000};
uint32_t timedClock() { return timedNow.fetch_add(1); }
std::atomic<int> timedTicks{0};

// Asks at most once a millisecond for 5 s; the answer is asked for once only (a typed-word match
// empties the ring).
template <typename Pred>
bool waitFor(Pred done) {
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(Keyboard, TimedModePollsOnTheTimersThreadWhileTheTablesAreRead) {
  keyExit();
  keySetClock(timedClock);
  timedTicks = 0;
  keyboardHooks.keyTickHook = [] { ++timedTicks; };
  ASSERT_EQ(keyInitTimed(2, 500, 50), 1);
  press(A);
  ASSERT_TRUE(waitFor([] { return keyDown[A] == 1; })) << "the timer never polled the press";
  EXPECT_EQ(keyPressed[A], 1);
  keyPressed[A] = 0;  // the consumer takes it, as the menus do
  release(A);
  ASSERT_TRUE(waitFor([] { return keyDown[A] == 0; }));
  EXPECT_EQ(keyPressed[A], 0);
  // Many events while the timer polls: none is lost and the typed ring stays in order.
  for (int round = 0; round < 50; ++round) {
    for (uint8_t k : {Q, A, B, C}) {
      press(k);
      release(k);
    }
  }
  EXPECT_TRUE(waitFor([] { return keyTyped("QABC") != 0; }));
  EXPECT_EQ(keyDown[Q] | keyDown[A] | keyDown[B] | keyDown[C], 0);
  EXPECT_GT(timedTicks.load(), 0);
  EXPECT_EQ(keyExit(), 1);
  const int after = timedTicks;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(timedTicks.load(), after) << "the timer still fired after the exit";
}

// ---- typed text ----

TEST_F(Keyboard, TypedWordMatchesOnceAndLeavesTheWordAlone) {
  tap({A, B, C});
  char word[] = "abc";
  EXPECT_NE(keyTyped(word), 0);
  EXPECT_STREQ(word, "abc");  // read only
  EXPECT_EQ(keyTyped("ABC"), 0);  // the ring was emptied
  tap({A, B, C});
  EXPECT_NE(keyTyped("aBc"), 0);  // a literal works and case does not matter
}

TEST_F(Keyboard, KeysWithoutCharactersBreakOrSkip) {
  tap({A, UP, B});  // codes above 83 write nothing
  EXPECT_NE(keyTyped("AB"), 0);
  tap({A, TAB, B});  // Tab writes 0xFF
  EXPECT_EQ(keyTyped("AB"), 0);
  EXPECT_EQ(keyTyped(""), 0);
}

TEST_F(Keyboard, CharacterTableFollowsTheUsLayout) {
  tap({0x1A, 0x1B, 0x02, 0x0B, 0x39, 0x37, 0x47, 0x53, 0x2B, 0x28});
  EXPECT_NE(keyTyped("{}10 *7.\\'"), 0);
}

TEST_F(Keyboard, RingHoldsTheLast32Characters) {
  // "Q" then 31 letters: Q is the oldest kept; one more letter pushes it out.
  tap({Q});
  for (int i = 0; i < 31; ++i) tap({A});
  std::string word = "Q" + std::string(31, 'A');
  EXPECT_NE(keyTyped(word.c_str()), 0);
  tap({Q});
  for (int i = 0; i < 32; ++i) tap({A});
  EXPECT_EQ(keyTyped(word.c_str()), 0);
  EXPECT_NE(keyTyped(std::string(32, 'A').c_str()), 0);
  EXPECT_EQ(keyTyped(std::string(33, 'A').c_str()), 0);
}

// The typed ring passes from the poll to keyTyped without a lock. Here another thread types, as
// the timed mode's timer does, while this one reads the ring as keyTyped does and empties it after
// every word it finds: each read is exactly the characters typed since the last emptying (the
// newest 32 at most; one fewer while the oldest is being overwritten), so none is lost, none torn
// and none seen twice.
TEST_F(Keyboard, TypedCharactersPassBetweenThreadsWithoutLoss) {
  const std::string names = "QAB";
  const uint8_t codes[] = {Q, A, B};
  uint32_t seed = 1;  // one stream every run; only the threads' interleaving varies
  std::string all;    // every character typed since the open, in order
  uint32_t emptied = 0;
  int lost = 0, twice = 0, torn = 0, phantom = 0;
  std::atomic<uint32_t> typed{0};  // characters the writer has typed
  // typedBy: how many the writer had typed when the read ended. The one it may have been typing
  // then, and the 31 before it, are still in the ring.
  const auto check = [&](const KeyTypedText& t, uint32_t typedBy) {
    const uint32_t begin = t.end - t.length;
    const uint32_t kept = std::max(emptied, t.end < 32 ? 0u : t.end - 32);
    const std::string_view text(reinterpret_cast<const char*>(t.chars), t.length);
    if (t.end > typedBy + 1 || begin > std::max(kept, typedBy < 31 ? 0u : typedBy - 31)) ++lost;
    else if (begin < kept) ++twice;
    else if (all.compare(begin, t.length, text) != 0) ++torn;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> chunk;
    for (int i = 0; i < 100; ++i) {
      seed = seed * 1103515245u + 12345u;
      chunk.push_back(uint8_t((seed >> 16) % 3));
      all += names[chunk.back()];
    }
    std::atomic<bool> started{false}, done{false};
    std::thread writer([&] {
      while (!started) std::this_thread::yield();
      for (uint8_t c : chunk) {
        keyTypeChar(1, codes[c]);
        ++typed;
      }
      done = true;
    });
    started = true;
    while (!done) {
      const KeyTypedText t = keyTypedText();
      check(t, typed);
      if (std::string_view(reinterpret_cast<const char*>(t.chars), t.length).find("AB") != std::string::npos) {
        keyTypedEmpty(t.end);
        emptied = t.end;
      }
      if (keyTyped("C")) ++phantom;  // never typed
    }
    writer.join();
    const KeyTypedText t = keyTypedText();
    ASSERT_EQ(t.end, all.size());
    check(t, t.end - 1);  // at rest: every character since the emptying, the newest 32 at most
  }
  EXPECT_EQ(lost, 0) << "reads that missed characters typed since the last emptying";
  EXPECT_EQ(twice, 0) << "reads that showed characters already emptied";
  EXPECT_EQ(torn, 0) << "reads whose characters were not the ones typed";
  EXPECT_EQ(phantom, 0) << "matches of a word never typed";
}

TEST_F(Keyboard, NoMatchAcrossTheSeam) {
  // Oldest "BC" ... newest "A": the doubled ring reads "A" right before "BC" at the seam, but
  // "ABC" was never typed.
  tap({B, C});
  for (int i = 0; i < 29; ++i) tap({Q});
  tap({A});
  EXPECT_EQ(keyTyped("ABC"), 0);
  EXPECT_NE(keyTyped("BCQ"), 0);
}

}  // namespace
