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

# qemu-user runs the 32-bit builds and their tests where the kernel does not
# execute 32-bit programs (scripts/run32.sh decides), and plays a processor
# without the bit-count instruction for the checks of the 64-bit program.
if ! dpkg -s qemu-user >/dev/null 2>&1; then
  install qemu-user
fi
