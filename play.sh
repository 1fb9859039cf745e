#!/usr/bin/env bash
# Builds the game (Release), generates the demo data tree and runs the game in it: in a window when a
# display exists, headless otherwise.
#   ./play.sh [game options...]        e.g. ./play.sh --frames 600
#   ./play.sh --demo NAME [options...]  runs the demo tool NAME (see README.md) in the data tree
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
qx_need "${QX_BUILD_PACKAGES[@]}"

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"

data="$PWD/$build/data"
"$build/bin/mkdata" "$data"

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
