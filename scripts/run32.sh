#!/usr/bin/env bash
# The one place that decides how this machine runs a 32-bit x86 program:
# directly where the kernel executes it, otherwise under qemu-i386 (Debian's
# qemu-user). ZORVA_EMULATE_32=1 forces the emulator on a machine that would
# run the program natively, so the emulated path can be tried anywhere.
#
#   run32.sh --emulator         prints the emulator command, or nothing
#   run32.sh --describe         prints one line saying which way it is
#   run32.sh PROGRAM [ARGS...]  runs PROGRAM, through the emulator when PROGRAM
#                               is a 32-bit program that needs one
set -euo pipefail

emulator_name=qemu-i386

# Builds and runs a tiny -m32 program; succeeds when the kernel runs it.
runs_natively() {
  local dir status
  dir=$(mktemp -d)
  printf 'int main(void) { return 0; }\n' > "$dir/probe.c"
  status=1
  if ${CC:-cc} -m32 "$dir/probe.c" -o "$dir/probe" >/dev/null 2>&1; then
    "$dir/probe" >/dev/null 2>&1 && status=0
  fi
  rm -rf "$dir"
  return $status
}

emulator() {
  if [ "${ZORVA_EMULATE_32:-0}" != "0" ] || ! runs_natively; then
    echo "$emulator_name"
  fi
}

# An ELF file's class byte is 1 for a 32-bit program.
is_32bit() {
  [ "$(head -c 5 "$1" 2>/dev/null | tail -c 1 | od -An -tu1 | tr -d ' ')" = "1" ]
}

case "${1:-}" in
  --emulator)
    emulator
    ;;
  --describe)
    e=$(emulator)
    if [ -z "$e" ]; then
      echo "32-bit programs run natively"
    else
      echo "32-bit programs run under the emulator ($e)"
    fi
    ;;
  "")
    echo "usage: $0 --emulator | --describe | PROGRAM [ARGS...]" >&2
    exit 2
    ;;
  *)
    program=$1
    shift
    if is_32bit "$program"; then
      e=$(emulator)
      if [ -n "$e" ]; then
        exec "$e" "$program" "$@"
      fi
    fi
    exec "$program" "$@"
    ;;
esac
