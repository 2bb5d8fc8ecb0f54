#!/usr/bin/env bash
# The optimised program (profile-guided, link-time) refuses a processor
# without the bit-count instruction with its message, as the plain build's
# test checks for that build: link-time optimisation must not have moved any
# use of the instruction ahead of the test. qemu64 is a processor model
# without it.
set -euo pipefail
cd "$(dirname "$0")/../.."
program=build/x64/zorvax64
expected="This program needs a processor with the popcnt instruction."
err=$(mktemp)
trap 'rm -f "$err"' EXIT
status=0
qemu-x86_64 -cpu qemu64 "$program" < /dev/null > /dev/null 2> "$err" || status=$?
if [ "$status" -ne 1 ] || [ "$(cat "$err")" != "$expected" ]; then
  echo "the optimised program under a processor without popcnt: status $status, said:" >&2
  cat "$err" >&2
  exit 1
fi
echo "optimised program: refuses a processor without popcnt with its message"
# And runs on one that has it.
echo quit | qemu-x86_64 -cpu qemu64,+popcnt "$program" > /dev/null
echo "optimised program: starts on the same model with popcnt"
