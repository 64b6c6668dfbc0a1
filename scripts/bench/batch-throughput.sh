#!/usr/bin/env bash
# A batch of 16 720p items through orvanta-cli with no parallelism flag against `xargs -P N ffmpeg` for N in 1, 2,
# 4, ... and the core count (rival_counts) with the same encoders and options, each pair run in turn several
# times; peak memory is the sum over all processes of a run. Then the peak memory of one item for a short and
# a long input, which must not grow with the duration. Targets: orvanta-cli at least as fast as the best N, with no more memory than that N.
# Usage: scripts/bench/batch-throughput.sh [seconds per item] [long input seconds] [N list]
# (BENCH_RUNS=5 counted pairs)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-8}"
long="${2:-300}"
rivals="${3:-$(rival_counts)}"
build_targets quorvexpro orvanta-cli
write_bench_scene

make_input "$work/clip.mp4" "$seconds" 1280x720
mkdir -p "$work/in" "$work/ff"
for i in $(seq -w 1 16); do cp "$work/clip.mp4" "$work/in/item$i.mp4"; done
echo "$(nproc) cores; 16 items of ${seconds}s 720p with stereo 48 kHz audio; $runs pairs after a warm-up pair"

orvanta="rm -rf '$work/out' && mkdir '$work/out' && '$build/orvanta/orvanta-cli' --scene veryfast --output-dir '$work/out' '$work/in/'*.mp4"
for n in $rivals; do
  ffmpeg=$(xargs_ffmpeg "$n" "$work/in" "$work/ff")
  compare "16 items: A orvanta-cli, B xargs -P $n ffmpeg" "$orvanta" "$ffmpeg"
done

make_input "$work/short.mp4" 30 1280x720
make_input "$work/long.mp4" "$long" 1280x720
for input in short long; do
  read -r wall peak _ < <(measure "rm -rf '$work/out' && mkdir '$work/out' && '$build/orvanta/orvanta-cli' --scene veryfast --output-dir '$work/out' '$work/$input.mp4'")
  echo "one item, $input input: ${wall}s, peak ${peak} MiB"
done
