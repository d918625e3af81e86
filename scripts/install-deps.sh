#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need (xdg-utils: the export
# window opens the output folder with xdg-open), when any is missing.
# With --bench, also what only the benchmark needs (GNU time for peak memory).
set -euo pipefail
packages=(build-essential cmake ninja-build clang libclang-rt-14-dev googletest libgtest-dev
          libbenchmark-dev mdbtools qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev python3
          xdg-utils)
if [ "${1:-}" = "--bench" ]; then
  packages+=(time)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "error: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get update -qq || ! "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null; then
  echo "error: could not install the Debian packages: ${missing[*]}" >&2
  exit 1
fi
