#!/usr/bin/env bash
# Installs what a fresh machine lacks to build and test Zorva (Debian).
# Safe to run again: it installs only what is missing.
set -euo pipefail
packages=(g++ g++-multilib cmake make libgtest-dev flex bison clang libclang-rt-14-dev pgn-extract)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
install() {
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@"
}
[ ${#missing[@]} -eq 0 ] || install "${missing[@]}"

# A kernel that does not execute 32-bit programs runs the 32-bit builds and
# their tests under qemu-user (scripts/run32.sh decides, with the compiler
# installed above).
if [ -n "$(bash "$(dirname "$0")/run32.sh" --emulator)" ] && ! dpkg -s qemu-user >/dev/null 2>&1; then
  install qemu-user
fi
