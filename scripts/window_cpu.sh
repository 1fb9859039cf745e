#!/usr/bin/env bash
# What the game costs in a window while a player watches: each scene runs under its own Xvfb for a
# while, and the process's CPU time (every thread, user and system, from /proc/PID/stat) over a
# measured stretch is printed as a share of one core. The X server's own time is not counted.
#
#   scripts/window_cpu.sh [--display N] [--seconds S] [--repeat R] [--scales "2 1"]
#                         [--scenes "menus title intro race"] [--shots DIR] BIN_DIR [BIN_DIR...]
#
# Several build folders (their bin/ with skidora and mkdata) are measured side by side, scene by
# scene in turn, so that a busy machine weighs on all of them alike. CPU time, not wall time, is
# what counts; repeat to see the spread. The display number must be free (default 99). --shots
# keeps a picture of the screen at the end of each measured stretch (SCENE_SCALE_N_R.png).
set -euo pipefail

display=99
seconds=10
repeat=1
scales="2 1"
scenes="menus title intro race"
shots=""
bins=()
while [ $# -gt 0 ]; do
  case "$1" in
    --display) display=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --scales) scales=$2; shift 2 ;;
    --scenes) scenes=$2; shift 2 ;;
    --shots) shots=$2; mkdir -p "$shots"; shift 2 ;;
    -h|--help) sed -n 2,13p "$0"; exit 0 ;;
    -*) echo "window_cpu.sh: unknown option $1" >&2; exit 2 ;;
    *) bins+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
[ ${#bins[@]} -gt 0 ] || { echo "usage: window_cpu.sh [options] BIN_DIR [BIN_DIR...]" >&2; exit 2; }
for b in "${bins[@]}"; do
  [ -x "$b/skidora" ] && [ -x "$b/mkdata" ] || { echo "window_cpu.sh: no skidora and mkdata in $b" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "window_cpu.sh: Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/window_cpu.XXXXXX")
xpid=""
gpid=""
cleanup() {
  [ -n "$gpid" ] && kill "$gpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Each scene: what the game is given, and when the measured stretch starts (seconds after start).
# menus: Enter skips the intro, a second one leaves the title page; then the main page waits.
# title: the title page and its credits, which follow the intro (Enter skips the intro only).
# intro: the intro clips from the start.
# race: a single race on track 0, measured once it runs.
# The keys are held long enough to be seen by a game still busy starting on a loaded machine;
# --shots shows whether each run met its scene.
scene_args() {
  case "$1" in
    menus) printf '2500 key 0x1C down\n3200 key 0x1C up\n9000 key 0x1C down\n9400 key 0x1C up\n' >"$2/keys.txt"
           echo "--script keys.txt" ;;
    title) printf '2500 key 0x1C down\n3200 key 0x1C up\n' >"$2/keys.txt"
           echo "--script keys.txt" ;;
    intro) echo "" ;;
    race) echo "--mode 1 --track 0" ;;
  esac
}
scene_start() {
  case "$1" in
    menus) echo 13 ;;
    title) echo 8 ;;
    intro) echo 3 ;;
    race) echo 6 ;;
  esac
}

ticks_of() {  # utime + stime of a process, in clock ticks
  awk '{ sub(/^[^)]*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

start_x() {
  if [ -e "/tmp/.X11-unix/X$display" ]; then
    echo "window_cpu.sh: display :$display is taken (choose another with --display)" >&2
    exit 1
  fi
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$display" ] && return 0
    sleep 0.1
  done
  echo "window_cpu.sh: Xvfb :$display did not start (see $work/xvfb.log)" >&2
  exit 1
}
stop_x() {
  kill "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
  xpid=""
}

hz=$(getconf CLK_TCK)
for i in "${!bins[@]}"; do
  "${bins[$i]}/mkdata" "$work/tree$i" >/dev/null
done

printf '%-6s %-5s %-40s %s\n' scene scale build "share of one core"
for scale in $scales; do
  for scene in $scenes; do
    for r in $(seq "$repeat"); do
      for i in "${!bins[@]}"; do
        run="$work/run"
        rm -rf "$run"
        cp -r "$work/tree$i" "$run"
        args=$(scene_args "$scene" "$run")
        start_x
        (cd "$run" && exec env DISPLAY=":$display" "${bins[$i]}/skidora" --scale "$scale" \
           $args >"$run/out.txt" 2>&1) &
        gpid=$!
        sleep "$(scene_start "$scene")"
        if ! kill -0 "$gpid" 2>/dev/null; then
          echo "window_cpu.sh: skidora ended early in scene $scene:" >&2
          cat "$run/out.txt" >&2
          exit 1
        fi
        t0=$(ticks_of "$gpid")
        sleep "$seconds"
        t1=$(ticks_of "$gpid")
        [ -n "$shots" ] && DISPLAY=":$display" import -window root "$shots/${scene}_${scale}_${i}_${r}.png" 2>/dev/null || true
        kill "$gpid" 2>/dev/null || true
        wait "$gpid" 2>/dev/null || true
        gpid=""
        stop_x
        awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" -v sc="$scene" -v x="$scale" -v bin="${bins[$i]}" \
          'BEGIN { printf "%-6s %-5s %-40s %5.1f%%\n", sc, x, bin, (b - a) * 100.0 / hz / s }'
      done
    done
  done
done
