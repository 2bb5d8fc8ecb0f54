#!/usr/bin/env bash
# Installs what a fresh machine lacks to build and test Zorva (Debian).
# Safe to run again: it installs only what is missing.
set -euo pipefail
packages=(g++ g++-multilib cmake make libgtest-dev flex bison clang libclang-rt-14-dev pgn-extract)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
