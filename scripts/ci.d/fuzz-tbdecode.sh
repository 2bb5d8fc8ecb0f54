#!/usr/bin/env bash
# Fuzzes the compressed tablebase reader and block decoder for a bounded time
# (FUZZ_SECONDS, 60 by default) under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${FUZZ_OUT:-build/fuzz-tbdecode}
seconds=${FUZZ_SECONDS:-60}
cxx=${FUZZ_CXX:-clang++-14}
command -v "$cxx" >/dev/null || cxx=clang++
mkdir -p "$out/corpus"
sources=(tests/fuzz/tbdecode_fuzz.cpp tablebase/compressed.cpp tablebase/decode.cpp)
flags=(-std=c++20 -O1 -g -I. -Wall -Wextra)

"$cxx" "${flags[@]}" -DTBDECODE_SEED_MAIN "${sources[@]}" -o "$out/seeds"
"$out/seeds" "$out/corpus"
# Inputs that once found faults, kept so every run starts from them.
cp tests/fuzz/seeds/tbdecode/* "$out/corpus/"
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${sources[@]}" -o "$out/tbdecode_fuzz"
"$out/tbdecode_fuzz" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 \
  -print_final_stats=1 "$out/corpus" 2>&1 | tail -n 60
