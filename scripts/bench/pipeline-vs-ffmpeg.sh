#!/usr/bin/env bash
# One item through orvanta-cli (reference core) against the ffmpeg command line with the same encoders, options and
# timing repair, run in turn several times; prints the medians and the ratio of each pair, and checks that both
# wrote the same coded content. Targets: orvanta-cli at most 0.85x ffmpeg's wall time at 720p and 1080p.
# Then the floor: the same x264 encoding the input's decoded pictures from raw frames, with no decoding and no
# audio. No front-end can beat it with the same encoder settings, so its ratio to the ffmpeg command is the best
# ratio that any front-end could reach.
# Usage: scripts/bench/pipeline-vs-ffmpeg.sh [seconds] [presets] [sizes]   (BENCH_RUNS=5 counted pairs;
# BENCH_FLOOR=0 leaves the floor out, e.g. when timing an earlier build)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-12}"
presets="${2:-veryfast medium}"
sizes="${3:-1280x720 1920x1080}"

build_targets quorvexpro orvanta-cli
write_bench_scene
echo "$(nproc) cores; ${seconds}s inputs with stereo 48 kHz audio; $runs pairs after a warm-up pair"
for size in $sizes; do
  make_input "$work/in-$size.mp4" "$seconds" "$size"
  if [[ "${BENCH_FLOOR:-1}" != 0 ]]; then
    ffmpeg -nostdin -v error -y -i "$work/in-$size.mp4" -an -f rawvideo -pix_fmt yuv420p "$work/raw-$size.yuv"
  fi
  for preset in $presets; do
    orvanta="rm -rf '$work/out' && mkdir '$work/out' && '$build/orvanta/orvanta-cli' --scene $preset --output-dir '$work/out' '$work/in-$size.mp4'"
    ffmpeg="ffmpeg -nostdin -v error -y -i '$work/in-$size.mp4' -fps_mode cfr -r 25 -af aresample=async=1:first_pts=0 -c:v libx264 -preset $preset -crf 23 -c:a aac -b:a 192k '$work/ffmpeg.mp4'"
    compare "$size $preset: A orvanta-cli, B ffmpeg" "$orvanta" "$ffmpeg"
    say_same "$work/out/in-$size.mp4" "$work/ffmpeg.mp4" "" "orvanta-cli coded the same video and audio as ffmpeg"
    [[ "${BENCH_FLOOR:-1}" == 0 ]] && continue
    floor="ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s $size -r 25 -i '$work/raw-$size.yuv' \
-c:v libx264 -preset $preset -crf 23 '$work/floor.mp4'"
    compare "$size $preset: A x264 alone on raw frames, B ffmpeg" "$floor" "$ffmpeg"
    say_same "$work/floor.mp4" "$work/ffmpeg.mp4" v "x264 alone coded the same video as ffmpeg"
    compare "$size $preset: A orvanta-cli, B x264 alone on raw frames" "$orvanta" "$floor"
  done
  rm -f "$work/raw-$size.yuv"
done
