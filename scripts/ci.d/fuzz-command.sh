#!/usr/bin/env bash
# Fuzzes the command scanner and parser for a bounded time (FUZZ_SECONDS, 60
# by default) under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${FUZZ_OUT:-build/fuzz-command}
seconds=${FUZZ_SECONDS:-60}
cxx=${FUZZ_CXX:-clang++-14}
command -v "$cxx" >/dev/null || cxx=clang++
mkdir -p "$out/gen" "$out/corpus"

# The same generators and rules as the engine's build.
bison -o "$out/gen/command_parser.cpp" --defines="$out/gen/command_parser.h" engine/control/command.y
flex -o "$out/gen/command_scanner.cpp" engine/control/command.l

seed() { printf '%b' "$2" > "$out/corpus/$1"; }
seed handshake 'xboard\nprotover 2\naccepted ping\nrejected done\nnew\nvariant normal\n'
seed clock 'level 40 5 0 20 60 0 0 2:30 12\ntime 30000\notim 29000\nst 10\nsd 5\n'
seed moves 'usermove e2e4\ne7e8q\nO-O-O\nponder g1f3\nresult 1-0 {White mates}\n'
seed setup 'setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\nedit\nc\nPe4\nxa8\n#\n.\n'
seed words 'name Some Player\r\nics -\nsave game.pgn\ntest 10 suite.epd\ncastle +w000\nep e3\n{open'
seed bad 'e7e8Q\notime 2000\nsetboard junk\nping 99999999999999999999\nquit'
seed open-quit 'save game.pgn\nquit{!pen'

sources=(tests/fuzz/command_fuzz.cpp "$out/gen/command_parser.cpp" "$out/gen/command_scanner.cpp"
         engine/control/input.cpp engine/control/queue.cpp engine/control/print.cpp
         engine/control/clock.cpp engine/control/state.cpp
         engine/board/coordinates.cpp)
"$cxx" -std=c++20 -O1 -g -I. -I"$out/gen" -w -pthread \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${sources[@]}" -o "$out/command_fuzz"
"$out/command_fuzz" -max_total_time="$seconds" -max_len=20000 -rss_limit_mb=2048 \
  -print_final_stats=1 "$out/corpus" 2>&1 | tail -n 40
