#!/bin/sh
# The compile launcher of the product's code (the top CMakeLists.txt):
#   qx_layer_guard.sh CMAKE ROOT BUILD -- COMPILER ARGS...
# Runs the compile, then judges every file of the tree the compiler read for it (its dependency
# file, -MF) by the rules of what may include what (cmake/qx_layers.cmake), however the includes
# were spelled. A broken rule fails the compile and takes its object away, so the next build
# compiles it again.
cmake=$1 root=$2 build=$3
shift 4
"$@" || exit $?
dep= obj= src= prev=
for arg in "$@"; do
  case $prev in
    -MF) dep=$arg ;;
    -o) obj=$arg ;;
    -c) src=$arg ;;
  esac
  prev=$arg
done
[ -n "$dep" ] && [ -f "$dep" ] && [ -n "$src" ] || exit 0
said=$("$cmake" -D "ROOT=$root" -D "BUILD=$build" -D "SOURCE=$src" -D "DEPFILE=$dep" \
       -P "$(dirname "$0")/qx_layer_guard.cmake" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$said" ]; then
  printf '%s\n' "$said" >&2
  [ -z "$obj" ] || rm -f "$obj"
  exit 1
fi
