#!/usr/bin/env bash
# Runs "bench 0" at the prompt of PROGRAM in a scratch folder of its own and
# copies what it printed to OUT. The input stays open until the summary is
# out: the end of the input means "quit", which would stop the run. A 32-bit
# program runs as scripts/run32.sh says; an emulated one takes several times as
# long as a native one, hence the generous limits.
# Usage: bench0.sh PROGRAM OUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
out=$(realpath -m "$2")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/zorva"
printf 'learning 0\n' > "$dir/zorva.ini"
cd "$dir"
{
  echo "bench 0"
  for _ in $(seq 9000); do
    grep -q '^REP: ETC:' out.txt 2>/dev/null && break
    sleep 0.1
  done
  echo quit
} | timeout 900 bash "$here/run32.sh" ./zorva > out.txt || true
cp out.txt "$out"
