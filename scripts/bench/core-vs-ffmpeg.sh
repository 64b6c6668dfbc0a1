#!/usr/bin/env bash
# Encodes the same raw frames and samples through the reference core and through the ffmpeg command line with
# the same encoders and options, and prints the wall-time ratio (target: at most 1.05).
# Usage: scripts/bench/core-vs-ffmpeg.sh [seconds] [WIDTHxHEIGHT]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-20}"
size="${2:-1280x720}"
width="${size%x*}"
height="${size#*x}"
fps=25
build="${ORVANTA_BENCH_BUILD:-$root/build-bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quorvexpro corefeed >/dev/null

mkdir -p "$work/data/QuorvexPro"
cat > "$work/data/QuorvexPro/scenes.json" <<JSON
{ "version": 1, "scenes": [ { "name": "bench", "nodes": [
  { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "veryfast", "crf": "23" } },
  { "type": "audioEncoder", "id": "a", "codec": "aac", "options": { "b": "192k" } },
  { "type": "output", "container": "mp4", "video": "v", "audio": "a" } ] } ] }
JSON

echo "Generating ${seconds}s of ${size} video and stereo audio..."
ffmpeg -v error -f lavfi -i "testsrc2=size=${size}:rate=${fps}:duration=${seconds}" -pix_fmt yuv420p -f rawvideo "$work/video.yuv"
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=${seconds}" -ac 2 -f f32le "$work/audio.f32"

best_core=""
best_ffmpeg=""
for run in 1 2 3; do
  rm -f "$work/core.mp4" "$work/ffmpeg.mp4"
  core=$(LOCALAPPDATA="$work/data" "$build/scripts/bench/corefeed" "$build/core-home" bench "$width" "$height" "$fps" \
         "$work/video.yuv" "$work/audio.f32" "$work/core.mp4")
  start=$(date +%s.%N)
  ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s "$size" -r "$fps" -i "$work/video.yuv" \
         -f f32le -ar 48000 -ac 2 -i "$work/audio.f32" \
         -c:v libx264 -preset veryfast -crf 23 -c:a aac -b:a 192k "$work/ffmpeg.mp4"
  ffmpeg_time=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.3f", a - b }')
  echo "run $run: core ${core}s, ffmpeg ${ffmpeg_time}s"
  best_ffmpeg=$(awk -v a="$ffmpeg_time" -v b="${best_ffmpeg:-1e9}" 'BEGIN { print (a < b ? a : b) }')
  best_core=$(awk -v a="$core" -v b="${best_core:-1e9}" 'BEGIN { print (a < b ? a : b) }')
done
awk -v c="$best_core" -v f="$best_ffmpeg" \
    'BEGIN { printf "best: core %.3fs, ffmpeg %.3fs, ratio %.3f (target <= 1.05)\n", c, f, c / f }'
