#!/usr/bin/env bash
# Runs a real batch in Orvanta under a virtual X server and saves docs/screenshot.png mid-way, and the same at a
# scale of 2 as docs/screenshot-scale2.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANTA_BUILD:-$root/build}"
bash "$root/scripts/install-deps.sh" --with-gui-tools

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_TOOLS=ON >/dev/null
cmake --build "$build" --target orvanta-screenshot quorvexpro >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/QuorvexPro" "$work/media"
cp "$root/refcore/presets/scenes.json" "$work/data/QuorvexPro/scenes.json"
make_clip() { # name seconds size
  ffmpeg -v error -f lavfi -i "testsrc2=size=$3:rate=25:duration=$2" -f lavfi -i "sine=duration=$2" \
         -c:v libx264 -preset ultrafast -c:a aac "$work/media/$1"
}
make_clip interview_cam_a.mp4 4 640x360
make_clip drone_sunrise.mp4 40 1280x720
make_clip b-roll_market.mp4 4 640x360
make_clip old_master.mp4 1 320x240
make_clip timelapse_city.mp4 4 640x360

shoot() { # picture screen scale
  rm -rf "$work/out" "$work/share" "$work/config"; mkdir -p "$work/out"
  cp "$work/media/old_master.mp4" "$work/media/voiceover_take3.mkv" # the tool removes it to make it fail
  LOCALAPPDATA="$work/data" XDG_DATA_HOME="$work/share" XDG_CONFIG_HOME="$work/config" \
    QUORVEXPRO_HOME="$build/core-home" QT_SCALE_FACTOR="$3" \
    xvfb-run -a -s "-screen 0 $2x24" "$build/scripts/screenshot/orvanta-screenshot" "$work/media" "$work/out" "$1"
  echo "Saved $1"
}
shoot "$root/docs/screenshot.png" 1280x800 1
shoot "$root/docs/screenshot-scale2.png" 2560x1600 2
