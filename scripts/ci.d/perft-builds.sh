#!/usr/bin/env bash
# Every build must count the same perft leaves: the 32-bit variants compute
# 64-bit bitboards on 32-bit halves, and a slip there shows up as a count.
set -euo pipefail
cd "$(dirname "$0")/../.."
for build in x64 w32-sse2 w32-x87 w32-sse; do
  echo "perft in build/$build"
  bash scripts/run32.sh "build/$build/bench/perft" 4
done
