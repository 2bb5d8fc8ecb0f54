#!/usr/bin/env bash
# The node total of "bench 0" is the build's signature: the search is
# deterministic, so every build must count the same nodes, and the count must
# match the one recorded in the repository. A change to the search or the
# evaluation that changes the count must record the new one:
#   scripts/ci.d/bench-signature.sh --update
# Other build directories than the four CI builds can be named as arguments.
set -euo pipefail
cd "$(dirname "$0")/../.."
signature_file=tests/data/bench-signature.txt

update=0
if [ "${1:-}" = "--update" ]; then
  update=1
  shift
fi
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(build/x64 build/w32-sse2 build/w32-x87 build/w32-sse)

# The "Total nodes" value of "bench 0".
bench_total() {
  local out
  out=$(mktemp)
  bash scripts/bench0.sh "$1" "$out"
  sed -n 's/^Total nodes=\([0-9]*\)$/\1/p' "$out"
  rm -f "$out"
}

first=""
status=0
for build in "${builds[@]}"; do
  program=""
  for name in zorvax64 zorvaw32; do
    [ -x "$build/$name" ] && program="$build/$name"
  done
  if [ -z "$program" ]; then
    echo "no program in $build" >&2
    status=1
    continue
  fi
  total=$(bench_total "$program")
  echo "bench in $build: $total nodes"
  if [ -z "$total" ]; then
    echo "  no node total printed" >&2
    status=1
  elif [ -z "$first" ]; then
    first=$total
  elif [ "$total" != "$first" ]; then
    echo "  differs from $first" >&2
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

if [ $update -eq 1 ]; then
  echo "$first" > "$signature_file"
  echo "recorded $first in $signature_file"
  exit 0
fi
expected=$(tr -d ' \n' < "$signature_file")
if [ "$first" != "$expected" ]; then
  echo "bench signature $first differs from the recorded $expected ($signature_file)" >&2
  exit 1
fi
echo "bench signature $first"
