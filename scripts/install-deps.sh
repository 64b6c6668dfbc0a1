#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev
  libavformat-dev libavcodec-dev libavfilter-dev libswresample-dev libswscale-dev libavutil-dev
  ffmpeg
  libboost-dev libboost-filesystem-dev
  nlohmann-json3-dev
  libgtest-dev
  help2man
  desktop-file-utils appstream dpkg-dev file
)
for option in "$@"; do
  case "$option" in
    --with-gui-tools) packages+=(xvfb xauth) ;;
    --with-windows-tools) packages+=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64) ;;
    --with-farm-tools) packages+=(slurm-wlm munge python3) ;;
    --with-format-tools) packages+=(clang-format clang-tidy) ;;
    # The packaging, completion and event schema tests: lintian, a real bash completion, a JSON Schema
    # validator, and an X server to see the window's WM_CLASS.
    --with-package-tools) packages+=(lintian bash-completion python3-jsonschema xvfb xauth x11-utils) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
