#!/usr/bin/env bash
# Builds the program optimised with the profile of a training run, in two
# inner builds of the same sources below <work>:
#   generate/  the program with counters; the training run ("bench 0" at the
#              program's own prompt) fills profile/
#   use/       the program compiled with that profile and link-time
#              optimisation; it is copied to <out> with its messages file.
# The counting build is incremental. The training runs again whenever the
# counting program has changed, and the profile is then made anew; the build
# with the profile then compiles every object again, as make cannot see that
# an object's profile changed (the profile files are no dependencies of it).
# Usage: pgo-build.sh <source dir> <work dir> <out dir> <program name> <C++ compiler> <C compiler>
set -euo pipefail
src=$1
work=$2
out=$3
program=$4
cxx=$5
cc=$6

# As many jobs as the outer build runs, which it tells its recipes in
# MAKEFLAGS.
jobs=1
if [[ " ${MAKEFLAGS:-}" =~ [[:space:]]-j([0-9]*) ]]; then
  jobs=${BASH_REMATCH[1]:-$(nproc)}
elif [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  jobs=$CMAKE_BUILD_PARALLEL_LEVEL
fi
unset MAKEFLAGS MFLAGS MAKELEVEL

inner_build() {
  local phase=$1 dir=$work/$1
  # Configured every time with the phase named, so that no earlier
  # configuration can leave a build without its profile options.
  cmake -S "$src" -B "$dir" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
    -DZORVA_ARCH=x64 -DZORVA_TESTS=OFF -DZORVA_PGO=OFF \
    -DZORVA_PGO_PHASE="$phase" -DZORVA_PGO_PROFILE="$work/profile" > "$work/$phase-configure.log" ||
    { cat "$work/$phase-configure.log" >&2; return 1; }
  cmake --build "$dir" --target "$program" --parallel "$jobs"
}

# The training run is "bench 0" at the program's prompt.
train() {
  rm -rf "$work/profile"
  bash "$src/scripts/bench0.sh" "$work/generate/$program" "$work/train.txt"
  if ! grep -q '^Total nodes=' "$work/train.txt"; then
    echo "the training run ended without its summary:" >&2
    tail -20 "$work/train.txt" >&2
    return 1
  fi
}

mkdir -p "$work"
echo "-- optimised program: counting build"
inner_build generate
stamp=$work/profile/trained
if [ ! -f "$stamp" ] || [ "$work/generate/$program" -nt "$stamp" ]; then
  echo "-- optimised program: training run"
  train
  touch "$stamp"
  # Objects built with the old profile would otherwise be kept.
  rm -rf "$work/use"
fi
echo "-- optimised program: build with the profile"
inner_build use
cmake -E copy_if_different "$work/use/$program" "$work/use/english.lng" "$out/"
