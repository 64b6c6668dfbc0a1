#!/usr/bin/env bash
# Runs the same 1080p input through orvanta-cli (reference core) and through the ffmpeg command line with the
# same encoders and options and the closest timing options, and prints the wall-time ratio (target: <= 1.05).
# Usage: scripts/bench/pipeline-vs-ffmpeg.sh [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-20}"
rate=25

build_targets quorvexpro orvanta-cli
write_bench_scene
mkdir -p "$work/out"

echo "Generating a ${seconds}s 1080p input..."
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=${rate}:duration=${seconds}" \
       -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=${seconds}" \
       -c:v libx264 -preset ultrafast -c:a aac "$work/input.mp4"


best_orvanta=""
best_ffmpeg=""
for run in 1 2 3; do
  rm -f "$work/out/"*
  start=$(now)
  LOCALAPPDATA="$work/data" QUORVEXPRO_HOME="$build/core-home" \
    "$build/orvanta/orvanta-cli" --scene bench --output-dir "$work/out" "$work/input.mp4" >/dev/null
  orvanta=$(since "$start")
  start=$(now)
  ffmpeg -v error -y -i "$work/input.mp4" -fps_mode cfr -r "$rate" -af aresample=async=1:first_pts=0 \
         -c:v libx264 -preset veryfast -crf 23 -c:a aac -b:a 192k "$work/ffmpeg.mp4"
  ffmpeg_time=$(since "$start")
  echo "run $run: orvanta-cli ${orvanta}s, ffmpeg ${ffmpeg_time}s"
  best_orvanta=$(best "$orvanta" "$best_orvanta")
  best_ffmpeg=$(best "$ffmpeg_time" "$best_ffmpeg")
done
awk -v o="$best_orvanta" -v f="$best_ffmpeg" \
    'BEGIN { printf "best: orvanta-cli %.3fs, ffmpeg %.3fs, ratio %.3f (target <= 1.05)\n", o, f, o / f }'
