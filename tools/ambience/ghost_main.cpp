// demo-ghost: a time trial on track 0 driven by the demo driver records the run; the buffer is
// saved as GHOSTS\MOOSEJAW.GST; a second time trial, whose car waits 2 s after the start, loads it
// and shows the pulsing ghost ahead (ghost_NN.png). Both runs' race-trace lines go to ghost.txt,
// each line after the frame's drawing: "run R (X Z): " and the trace line, X and Z car 0's exact
// position in hexadecimal (the trace line rounds them to three places, which can carry a value
// just under a whole unit over it).
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/gst.h"
#include "engine/core/file.h"
#include "game/sim/ghost.h"
#include "game/sim/race_step.h"
#include "game/sim/trace.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/ambience/demo_race.h"

namespace {

// A run's status when the user closed its window: no failure, and no run after it.
constexpr int kClosedStatus = 3;

// The recorded buffer as a ghost file (the race end's save is not there yet).
bool saveGhost(double seconds) {
  if (!GhostSamples) return false;
  datakit::GhostRun run;
  run.model = int16_t(PlayerModel(0));
  run.track = int16_t(raceTrack);
  run.bestTime = int16_t(std::lround(seconds * 100));
  run.name = "DEM";
  for (int k = 0; k < GHOST_SAMPLES; ++k) {
    const GhostSample& s = GhostSamples[k];
    run.samples.push_back({s.x, s.y, s.z, s.tiltAcross, s.heading, s.tiltAlong, s.progress});
  }
  const std::vector<uint8_t> bytes = datakit::gstFile(run);
  char path[64];
  std::snprintf(path, sizeof path, "GHOSTS\\%s.GST", trackShortName);
  return fileSave(path, bytes.data(), uint32_t(bytes.size())) == 1;
}

int runOnce(int which, double seconds, bool headlessAsked, const std::string& out) {
  DemoRace race;
  race.program = "demo-ghost";
  if (const char* script = optionValue("script")) race.script = script;
  race.mode = 2;
  race.track = 0;
  race.ghost = 1;
  if (!DemoStart(race, headlessAsked)) return 1;
  FILE* trace = std::fopen(out.c_str(), which == 1 ? "wb" : "ab");
  if (!trace) {
    std::fprintf(stderr, "demo-ghost: cannot write %s\n", out.c_str());
    return 1;
  }
  int pictures = 0;
  double nextPicture = 4 * 36;
  bool saved = false, raced = false;
  double startedAt = -1;
  while (DemoFrame()) {
    if (!DemoRacing()) continue;
    raced = true;
    // Run 2's car waits 2 s after the start, so the stored run leads.
    if (startCountdown == -1.0 && startedAt < 0) startedAt = raceClockTicks;
    const bool hold = which == 2 && (startedAt < 0 || raceClockTicks < startedAt + 72);
    DemoDrive(120, hold);
    if (startCountdown == -1.0) {
      std::fprintf(trace, "run %d (%a %a): ", which, CarRecords[0].x, CarRecords[0].z);
      RaceTraceWrite(trace);
    }
    if (which == 2 && race.headless && raceClockTicks >= nextPicture && pictures < 4) {
      char name[32];
      std::snprintf(name, sizeof name, "ghost_%02d", ++pictures);
      DemoDumpComing(name);
      nextPicture += 3 * 36;
    }
    if (raceClockTicks >= seconds * 36) {
      if (which == 1) {
        saved = saveGhost(raceSeconds);
        std::printf("demo-ghost: run 1 recorded %d samples%s\n", GhostSampleIndex,
                    saved ? ", saved GHOSTS\\MOOSEJAW.GST" : "");
      } else {
        std::printf("demo-ghost: run 2 showed the ghost (%d samples recorded behind it)\n", GhostSampleIndex);
      }
      break;
    }
  }
  while (DemoPicturesPending() > 0 && DemoFrame()) {
  }
  std::fclose(trace);
  DemoEnd();
  if (DemoWindowClosed()) {
    std::printf("demo-ghost: ended (the window was closed)\n");
    return kClosedStatus;
  }
  if (!raced) std::fprintf(stderr, "demo-ghost: the race did not run (see Default.fil)\n");
  return raced && DemoPicturesUnwritten() == 0 && (which == 2 || saved) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-ghost";
  options.summary = "A time trial records a ghost; a second one races against it.";
  options.options = {
      {"headless", "", "no window: write the PNGs"},
      {"window", "", "a window even on a video driver that shows nothing (scripted checks)"},
      {"data", "DIR", "data root (default: the working directory)"},
      {"seconds", "N", "race seconds of each run (default 20)", true, 5, 280},
      {"run", "N", "only run 1 (record) or run 2 (race the ghost); default both", true, 1, 2},
      {"out", "FILE", "the trace lines of both runs (default ghost.txt)"},
      {"script", "FILE", "timed input events, as the game takes them (\"close\" closes the window)"},
  };
  options.add(glideOptions());
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (const char* dir = optionValue("data")) fsSetRoot(fsMapHostPath(dir));
  const double seconds = optionInt("seconds", 20);
  const std::string out = optionValue("out") ? optionValue("out") : "ghost.txt";
  const bool headless = optionFlag("headless");
  if (const char* script = optionValue("script")) {
    std::string error;  // each run loads it again; a bad one is refused before either runs
    if (!win32LoadScriptFile(script, &error)) return optionsRefuse(options, error);
  }
  if (const int which = optionInt("run", 0); which != 0) {
    const int status = runOnce(which, seconds, headless, out);
    return status == kClosedStatus ? 0 : status;
  }
  // Both runs, each in a process of its own (each is a whole program start and end).
  for (int which = 1; which <= 2; ++which) {
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      const int status = runOnce(which, seconds, headless, out);
      std::fflush(nullptr);
      _exit(status);
    }
    int status = 0;
    const bool ended = waitpid(pid, &status, 0) >= 0 && WIFEXITED(status);
    if (ended && WEXITSTATUS(status) == kClosedStatus) return 0;  // the user closed the window
    if (!ended || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "demo-ghost: run %d failed\n", which);
      return 1;
    }
  }
  return 0;
}
