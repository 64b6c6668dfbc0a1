#!/usr/bin/env bash
# Encodes the same raw frames and samples through the reference core and through the ffmpeg command line with
# the same encoders and options, and prints the wall-time ratio (target: at most 1.05).
# Usage: scripts/bench/core-vs-ffmpeg.sh [seconds] [WIDTHxHEIGHT]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-20}"
size="${2:-1280x720}"
width="${size%x*}"
height="${size#*x}"
fps=25
build_targets quorvexpro corefeed
write_bench_scene

echo "Generating ${seconds}s of ${size} video and stereo audio..."
ffmpeg -v error -f lavfi -i "testsrc2=size=${size}:rate=${fps}:duration=${seconds}" -pix_fmt yuv420p -f rawvideo "$work/video.yuv"
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=${seconds}" -ac 2 -f f32le "$work/audio.f32"

best_core=""
best_ffmpeg=""
for run in 1 2 3; do
  rm -f "$work/core.mp4" "$work/ffmpeg.mp4"
  core=$(LOCALAPPDATA="$work/data" "$build/scripts/bench/corefeed" "$build/core-home" bench "$width" "$height" "$fps" \
         "$work/video.yuv" "$work/audio.f32" "$work/core.mp4")
  start=$(now)
  ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s "$size" -r "$fps" -i "$work/video.yuv" \
         -f f32le -ar 48000 -ac 2 -i "$work/audio.f32" \
         -c:v libx264 -preset veryfast -crf 23 -c:a aac -b:a 192k "$work/ffmpeg.mp4"
  ffmpeg_time=$(since "$start")
  echo "run $run: core ${core}s, ffmpeg ${ffmpeg_time}s"
  best_ffmpeg=$(best "$ffmpeg_time" "$best_ffmpeg")
  best_core=$(best "$core" "$best_core")
done
awk -v c="$best_core" -v f="$best_ffmpeg" \
    'BEGIN { printf "best: core %.3fs, ffmpeg %.3fs, ratio %.3f (target <= 1.05)\n", c, f, c / f }'
