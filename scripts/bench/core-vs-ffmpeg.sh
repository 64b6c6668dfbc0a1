#!/usr/bin/env bash
# Encodes the same raw frames and samples through the reference core (fed by corefeed, as a front-end would) and
# through the ffmpeg command line with the same encoders and options. Both are timed the same way, as whole
# processes with their start-up, in turn several times; prints the medians and the ratio of each pair.
# Usage: scripts/bench/core-vs-ffmpeg.sh [seconds] [WIDTHxHEIGHT] [preset]   (BENCH_RUNS=5 counted pairs)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-8}"
size="${2:-1920x1080}"
preset="${3:-veryfast}"
width="${size%x*}"
height="${size#*x}"
fps=25
build_targets quorvexpro corefeed
write_bench_scene

ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=${size}:rate=${fps}:duration=${seconds}" -pix_fmt yuv420p \
       -f rawvideo "$work/video.yuv"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=${seconds}" -ac 2 -f f32le \
       "$work/audio.f32"
echo "$(nproc) cores; ${seconds}s of raw ${size} video and stereo 48 kHz audio; $runs pairs after a warm-up pair"
core="rm -f '$work/core.mp4' && '$build/scripts/bench/corefeed' '$build/core-home' $preset $width $height $fps \
'$work/video.yuv' '$work/audio.f32' '$work/core.mp4'"
ffmpeg="ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s $size -r $fps -i '$work/video.yuv' \
-f f32le -ar 48000 -ac 2 -i '$work/audio.f32' -c:v libx264 -preset $preset -crf 23 -c:a aac -b:a 192k '$work/ffmpeg.mp4'"
compare "$size $preset raw: A core, B ffmpeg" "$core" "$ffmpeg"
