#!/usr/bin/env bash
# The fill-rate scene on our 3D board beside a peer drawing the same scene (a Mesa software
# renderer: build the peer by hand, it is never a build dependency), in one run, alternating:
#   tests/platform/glide/peer_fill.sh PEER [ROUNDS] [CORE] [FILTER]
# PEER is the peer's program (run as `PEER 3 300 1 FILTER`: three layers, 300 frames,
# perspective; FILTER 0 nearest, the default, or 1 bilinear, for both).
# One core (pinned to CORE, default 0): the peer with LP_NUM_THREADS=1 against bench_glide's
# BM_ThreeLayerScene/1/FILTER. All cores: the peer with its default threads against
# BM_ThreeLayerScene/8/FILTER. Prints ms per frame (min and median over ROUNDS, default 5) and the
# ratios. BENCH_GLIDE names another bench_glide (default: the one of the Release tree, build/).
set -euo pipefail
peer=${1:?usage: peer_fill.sh PEER [ROUNDS] [CORE] [FILTER]}
rounds=${2:-5}
core=${3:-0}
filter=${4:-0}
bench="${BENCH_GLIDE:-$(cd "$(dirname "$0")/../../.." && pwd)/build/bin/bench_glide}"
[ -x "$bench" ] || { echo "no $bench: build the Release tree with the benchmarks first (cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQX_BENCHMARKS=ON && cmake --build build)" >&2; exit 2; }

peer_ms() { "$@" 3 300 1 "$filter" | sed -n 's/.*: \([0-9.]*\) ms\/frame.*/\1/p'; }
ours_ms() {
  "$@" --benchmark_filter="BM_ThreeLayerScene/$threads/$filter/" --benchmark_format=csv 2>/dev/null |
    awk -F, '/ThreeLayerScene/ {t = $3; u = $5; gsub(/"/, "", u); if (u == "us") t /= 1000; printf "%.3f\n", t}'
}
stats() { sort -g | awk '{a[NR] = $1} END {printf "%.3f %.3f\n", a[1], a[int((NR + 1) / 2)]}'; }

declare -a p1 o1 pn on
for ((r = 0; r < rounds; r++)); do
  p1+=("$(LP_NUM_THREADS=1 peer_ms taskset -c "$core" "$peer")")
  o1+=("$(threads=1 ours_ms taskset -c "$core" "$bench")")
  pn+=("$(peer_ms "$peer")")
  on+=("$(threads=8 ours_ms "$bench")")
done
read -r p1min p1med < <(printf '%s\n' "${p1[@]}" | stats)
read -r o1min o1med < <(printf '%s\n' "${o1[@]}" | stats)
read -r pnmin pnmed < <(printf '%s\n' "${pn[@]}" | stats)
read -r onmin onmed < <(printf '%s\n' "${on[@]}" | stats)
echo "ms per frame (min / median of $rounds)"
echo "  one core:  peer $p1min / $p1med   ours $o1min / $o1med   ratio $(echo "$p1min / $o1min" | bc -l | cut -c1-4) / $(echo "$p1med / $o1med" | bc -l | cut -c1-4)"
echo "  all cores: peer $pnmin / $pnmed   ours (8 threads) $onmin / $onmed   ratio $(echo "$pnmin / $onmin" | bc -l | cut -c1-4) / $(echo "$pnmed / $onmed" | bc -l | cut -c1-4)"
