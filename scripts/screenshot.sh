#!/usr/bin/env bash
# Starts Orvanta under a virtual X server with a queue in every state and saves docs/screenshot.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANTA_BUILD:-$root/build}"
bash "$root/scripts/install-deps.sh" --with-gui-tools

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target orvanta-screenshot quorvexpro >/dev/null

data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/QuorvexPro"
cp "$root/refcore/presets/scenes.json" "$data/QuorvexPro/scenes.json"
LOCALAPPDATA="$data" QUORVEXPRO_HOME="$build/core-home" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/scripts/screenshot/orvanta-screenshot" "$root/docs/screenshot.png"
echo "Saved $root/docs/screenshot.png"
