#!/usr/bin/env bash
# Many small files: 200 items of 2 s (320x240, stereo 48 kHz audio) through one orvanta-cli with no parallelism
# flag against `xargs -P 8 ffmpeg`, each pair run in turn several times. The per-item start-up (core client,
# scene, probe) is the cost here. Target: orvanta-cli at most 0.75x.
# Usage: scripts/bench/many-small-files.sh [items] [seconds] [N list]   (BENCH_RUNS=5 pairs)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
count="${1:-200}"
seconds="${2:-2}"
rivals="${3:-8}"
build_targets quorvexpro orvanta-cli
write_bench_scene

make_input "$work/clip.mp4" "$seconds" 320x240
mkdir -p "$work/in" "$work/ff"
for i in $(seq -w 1 "$count"); do cp "$work/clip.mp4" "$work/in/item$i.mp4"; done
echo "$(nproc) cores; $count items of ${seconds}s 320x240 with stereo 48 kHz audio; $runs pairs after a warm-up pair"
orvanta="rm -rf '$work/out' && mkdir '$work/out' && '$build/orvanta/orvanta-cli' --scene veryfast --output-dir '$work/out' '$work/in/'*.mp4"
for n in $rivals; do
  ffmpeg=$(xargs_ffmpeg "$n" "$work/in" "$work/ff")
  compare "$count small items: A orvanta-cli, B xargs -P $n ffmpeg" "$orvanta" "$ffmpeg"
done
