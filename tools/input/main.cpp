// demo-input: live key codes, joystick axes and buttons, and the demo disc's tracks.
// Keys: 1..9 play that track, S stops, M mutes or unmutes, Esc quits. Headless it runs a
// scripted sequence (or --script FILE) and prints what happened, also into demo-input.txt.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/cdaudio/cdaudio.h"
#include "engine/input/joystick.h"
#include "engine/input/keyboard.h"
#include "platform/dinput/dinput.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "tools/common/demo_host.h"

namespace {

// Used only when a headless run has no --script. The presses go through the same polling and
// handlePress() as live keys, so the order matters: track 2 must be started before M and S have
// something to act on. M comes once, so the mute flag is still set when track 3 starts. The
// closing Esc needs no release event, because its press already ends the main loop.
const char* kScript =
    "# the scripted user of a headless run\n"
    "100 key 0x1E down\n"   // the key in the A position of a US keyboard
    "160 key 0x1E up\n"
    "200 key 0xC8 down\n"   // Up (an extended key)
    "260 key 0xC8 up\n"
    "300 joy 0 x=65535 y=32767 buttons=0x1\n"
    "400 joy 0 x=0 y=0 buttons=0x0\n"
    "450 joy 0 x=32767 y=32767\n"
    "500 key 0x03 down\n"   // 2: play track 2
    "560 key 0x03 up\n"
    "1500 key 0x32 down\n"  // M: mute
    "1560 key 0x32 up\n"
    "2000 key 0x1F down\n"  // S: stop
    "2060 key 0x1F up\n"
    "2200 key 0x04 down\n"  // 3: play track 3
    "2260 key 0x04 up\n"
    "5200 key 0x01 down\n"; // Esc

// Stays null in a windowed run, so say() then prints to stdout only.
FILE* transcript = nullptr;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats once into a fixed buffer, so both outputs get the same text; a line over 255 characters
// is cut. Stdout is flushed per line so that progress shows at once even through a pipe.
void say(const char* fmt, ...) {
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  std::printf("%s\n", line);
  if (transcript) std::fprintf(transcript, "%s\n", line);
  std::fflush(stdout);
}

// Turns a count of CD frames, 75 to the second and so 4500 to the minute, into
// minutes:seconds:frames. For example 10000 gives 10000 / 4500 = 2, 133 % 60 = 13 and 10000 % 75 =
// 25, printed as 02:13:25. Minutes are not wrapped; even the largest 32-bit count fits the buffer.
std::string msf(uint32_t f) {
  char b[16];
  std::snprintf(b, sizeof b, "%02u:%02u:%02u", f / 4500, (f / 75) % 60, f % 75);
  return b;
}

bool quit = false;
const char* why = "the script is over";

// Closing the window leads through the default handling of WM_CLOSE to WM_DESTROY; the WM_QUIT
// posted here is what the message loop in main() turns into quit.
LRESULT demoWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DESTROY) {
    why = "the window was closed";
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

// Tracks count from 1; entry 0 of trackLength holds the length of the whole disc.
void printToc() {
  if (!cdStatus() || !cdReadToc()) {
    say("cd: no disc");
    return;
  }
  say("cd: %u tracks, disc length %s", cdToc.trackCount, msf(cdToc.trackLength[0]).c_str());
  for (uint32_t t = 1; t <= cdToc.trackCount; ++t)
    say("cd:   track %2u  start %s  length %s", t, msf(cdToc.trackStart[t]).c_str(),
        msf(cdToc.trackLength[t]).c_str());
}

// Codes are keyboard scan codes, not characters. The digits 1 to 9 lie in a row from 0x02, so code
// - 1 is the track: 0x04 plays track 3. The caller owns the mute flag, which has to outlast a
// single press.
void handlePress(int code, bool* muted) {
  if (code >= 0x02 && code <= 0x0A) {
    const uint32_t track = uint32_t(code - 1);
    if (cdPlayTrack(track)) say("cd: play track %u", track);
    else say("cd: no track %u on this disc", track);
  } else if (code == 0x1F) {
    say("cd: stop -> %s", cdStop() ? "ok" : "failed");
  } else if (code == 0x32) {
    *muted = !*muted;
    say("cd: audio %s -> %s", *muted ? "off" : "on", cdSetAudio(*muted ? 0 : 1) ? "ok" : "failed");
  } else if (code == 0x01) {
    why = "Escape";
    quit = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-input";
  options.summary =
      "Shows key codes, joystick axes and buttons; 1..9 play a track, S stops, M mutes, Esc quits.\n"
      "Headless it runs a scripted sequence and writes what happened to demo-input.txt.";
  options.options = {
      {"headless", "", "no window: the scripted sequence (or --script)"},
      {"data", "DIR", "data root (default: the working directory)"},
      {"script", "FILE", "timed input events instead of the built-in sequence; in a window too"},
      {"window", "", "with --script: a window even on a video driver that shows nothing"},
  };
  options.add(cdOptions()).add(joyOptions());
  // A status of zero or more ends the program with that exit code; a negative one means carry on.
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (const char* dir = optionValue("data")) fsSetRoot(fsMapHostPath(dir));
  // A window nobody may see must be closed by its script.
  if (optionFlag("window") && !optionValue("script")) return optionsRefuse(options, "--window needs --script");
  DemoHostConfig host = demoHostConfig(options);
  host.script = nullptr;  // loaded below: headless after the joystick default is set
  const DemoHost started = demoStartWindowSystem(host);
  if (!started.ok()) return started.status;
  const bool scripted = started.headless;
  if (!scripted && optionValue("script")) {
    std::string error;
    if (!win32LoadScriptFile(optionValue("script"), &error)) return optionsRefuse(options, error);
  }
  if (scripted) {
    transcript = std::fopen("demo-input.txt", "w");
    // Gives the scripted joystick events a device unless the user chose a number; it has to be set
    // before the script is loaded and joyInit() runs.
    if (!optionValue("joysticks")) optionsSet("joysticks", "1");
    std::string error;
    const bool ok = optionValue("script") ? win32LoadScriptFile(optionValue("script"), &error)
                                          : win32LoadScript(kScript, &error);
    if (!ok) return optionsRefuse(options, error);
  }

  WNDCLASSA wc{};
  wc.lpfnWndProc = demoWindowProc;
  wc.lpszClassName = "DemoInput";
  RegisterClassA(&wc);
  HWND win = CreateWindowExA(0, "DemoInput", "demo-input: keys, joysticks, CD", WS_POPUP | WS_VISIBLE,
                             0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  if (!win) {
    std::fprintf(stderr, "demo-input: no window\n");
    return 1;
  }
  ShowWindow(win, SW_SHOWNORMAL);
  SetFocus(win);
  if (!keyInit(500, 50)) {
    std::fprintf(stderr, "demo-input: keyboard did not open\n");
    return 1;
  }
  joyInit();
  joyState[1].enabled = joyState[1].present;
  for (int j = 0; j < 2; ++j)
    say("joy%d: %s (%u buttons)", j, joyState[j].present ? "present" : "absent",
        joyState[j].maximumButtons);
  say("cd: open -> %s", cdOpen() ? "ok" : "failed");
  printToc();
  say("%s", scripted ? "running the scripted sequence" : "press keys; 1..9 play, S stop, M mute, Esc quit");

  uint8_t before[256] = {};
  // Starting from the state after joyInit() keeps the first poll from reporting a joystick that
  // has not changed.
  JoyState joyBefore[2] = {joyState[0], joyState[1]};
  bool muted = false, wasPlaying = false;
  int frame = 0, idleFrames = 0;
  while (!quit) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) quit = true;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    // Leaves before any device is polled, since the window may already be destroyed.
    if (quit) break;
    keyPoll();
    for (int k = 0; k < 256; ++k) {
      // The press flag stays set until cleared here. Without the reset one press would be handled
      // again on every frame, restarting its track or flipping the mute each time.
      if (keyPressed[k]) {
        say("key 0x%02X down", k);
        keyPressed[k] = 0;
        handlePress(k, &muted);
      } else if (before[k] && !keyDown[k]) {
        say("key 0x%02X up", k);
      }
      before[k] = keyDown[k];
    }
    const int jr = joyPoll();
    // A lasting error is repeated only every 36th frame, so it does not flood the output.
    if (jr != 1 && frame % 36 == 0) say("joy: error %d", jr);
    for (int j = 0; j < 2; ++j) {
      const JoyState& s = joyState[j];
      const JoyState& o = joyBefore[j];
      if (s.x != o.x || s.y != o.y || s.z != o.z || s.r != o.r ||
          std::memcmp(s.buttons, o.buttons, sizeof s.buttons) != 0) {
        char buttons[33];
        // The count is held to 0..32 so that the digits and the closing zero fit the 33 bytes.
        const int n = s.buttonCount < 0 ? 0 : (s.buttonCount > 32 ? 32 : s.buttonCount);
        for (int b = 0; b < n; ++b) buttons[b] = s.buttons[b] ? '1' : '0';
        buttons[n] = 0;
        say("joy%d: x %4d  y %4d  z %4d  r %4d  buttons %s", j, s.x, s.y, s.z, s.r, buttons);
      }
      // Must follow the comparison, because o refers to this same entry.
      joyBefore[j] = s;
    }
    // While idle the drive is asked only every 36th frame, but on every frame during play, so that
    // the end of a track is noticed at once. The position line keeps to the slower pace.
    if (frame % 36 == 0 || wasPlaying) {
      const bool playing = cdIsPlaying() == 1;
      if (playing && frame % 36 == 0 && cdStatus())
        say("cd: playing track %u at %s (absolute %s)", cdState.currentTrack,
            msf(uint32_t(cdState.trackPosition < 0 ? 0 : cdState.trackPosition)).c_str(),
            msf(cdState.position).c_str());
      if (wasPlaying && !playing) say("cd: stopped");
      wasPlaying = playing;
    }
    ++frame;
    // Idle frames count only once no events remain and nothing plays. Waiting for more than 36 of
    // them guarantees at least one of the slower drive checks above, so a track started by the
    // last event is noticed before the run ends. A windowed run ignores the end of its script and
    // goes on until Esc or closing.
    if (scripted) {
      // The script is over: let what it started finish, then end.
      if (win32ScriptRemaining() == 0 && !wasPlaying && ++idleFrames > 36) break;
    } else {
      Sleep(10);
    }
  }
  cdStop();
  cdClose();
  keyExit();
  // The window is already gone if closing it ended the loop.
  if (IsWindow(win)) DestroyWindow(win);
  say("done: %d frames", frame);
  // Goes to stdout alone; the transcript ends with the frame count.
  std::printf("demo-input: ended (%s)\n", why);
  if (transcript) std::fclose(transcript);
  return 0;
}
