#!/usr/bin/env bash
# Builds what it runs (Release: the game, mkdata, the demo tools and the driver modules, no tests or
# benchmarks), writes the demo data tree when it is missing or mkdata changed, and runs the game in
# it: in a window when a display exists, headless otherwise.
#   ./play.sh [game options...]        e.g. ./play.sh --frames 600
#   ./play.sh --demo NAME [options...]  runs the demo tool NAME (see README.md) in the data tree
set -euo pipefail
cd "$(dirname "$0")"

# --help answers at once, before any build: the script's own forms, then the program's usage from
# the last build when there is one (a first build takes minutes).
if [ "${1:-}" = "--help" ] || { [ "${1:-}" = "--demo" ] && [ "${3:-}" = "--help" ]; }; then
  demos=$(grep -oh '\bdemo-[a-z0-9]*' tools/*/CMakeLists.txt launcher/CMakeLists.txt | sed 's/^demo-//' | sort -u | tr '\n' ' ')
  cat <<EOF
usage: ./play.sh [game options...]        builds (Release), writes the demo data, runs skidora
       ./play.sh --demo NAME [options...]  the same, then runs the demo NAME instead
demos: ${demos% }
EOF
  prog=build/bin/skidora
  if [ "$1" = "--demo" ]; then
    case " $demos" in *" $2 "*) ;; *) echo "no such demo: demo-$2" >&2; exit 2 ;; esac
    prog="build/bin/demo-$2"
  fi
  if [ -x "$prog" ]; then
    echo
    echo "$(basename "$prog")'s options (from the last build):"
    exec "$prog" --help
  fi
  echo
  echo "Every program's options are in docs/programs.md; this lists them from a build once one exists."
  exit 0
fi

source scripts/deps.sh

build=build
if [ -f "$build/CMakeCache.txt" ]; then
  # An existing build keeps its own choices (a benchmark build has the tests and benchmarks on).
  if grep -q '^QX_TESTS:BOOL=ON' "$build/CMakeCache.txt"; then
    qx_need "${QX_BUILD_PACKAGES[@]}"
  else
    qx_need "${QX_PLAY_PACKAGES[@]}"
  fi
  cmake -S . -B "$build" >/dev/null
else
  qx_need "${QX_PLAY_PACKAGES[@]}"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF -DQX_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target play

# The tree is written whole, and only when the mkdata that wrote it is not the one just built. The
# stamp goes last: an interrupted run leaves none, so the next one writes the tree again. What the
# player adds (skd_win.mvl, ghosts, screenshots) mkdata leaves alone.
data="$PWD/$build/data"
stamp="$data/.mkdata-stamp"
made_by="mkdata $(sha256sum "$build/bin/mkdata" | cut -d' ' -f1)"
if [ "$(cat "$stamp" 2>/dev/null || true)" != "$made_by" ]; then
  rm -f "$stamp"
  "$build/bin/mkdata" "$data"
  printf '%s\n' "$made_by" >"$stamp"
fi

headless=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=(--headless)
fi

prog="$PWD/$build/bin/skidora"
if [ "${1:-}" = "--demo" ]; then
  [ $# -ge 2 ] || { echo "usage: ./play.sh --demo NAME [options]" >&2; exit 2; }
  prog="$PWD/$build/bin/demo-$2"
  shift 2
  [ -x "$prog" ] || { echo "no such demo: $(basename "$prog")" >&2; exit 2; }
fi
cd "$data"
exec "$prog" "${headless[@]}" "$@"
