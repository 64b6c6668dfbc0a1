#!/usr/bin/env bash
# The window (offscreen) with 16 queued items of short generated input, run as one parallel batch with all of
# them at once: how long the event loop is held while the items report progress, as the lateness of a 5 ms
# timer from the start of the batch to its end (max, 99th percentile, count over 100 ms), once per run.
# Target: never over 100 ms.
# Usage: scripts/bench/window-progress.sh [items] [seconds] [WIDTHxHEIGHT] [items at once]   (BENCH_RUNS=5 runs)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
count="${1:-16}"
seconds="${2:-30}"
size="${3:-1280x720}"
atonce="${4:-$count}"
build_targets quorvexpro orvanta-window-progress-bench
write_bench_scene
make_input "$work/clip.mp4" "$seconds" "$size"
mkdir -p "$work/in"
for i in $(seq -w 1 "$count"); do cp "$work/clip.mp4" "$work/in/item$i.mp4"; done
echo "$(nproc) cores; $count items of ${seconds}s ${size} with stereo 48 kHz audio, $atonce at once," \
     "x264 ultrafast (the queue's first scene); $runs runs; load $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= runs; i++)); do
  rm -rf "$work/out" "$work/config" "$work/share" && mkdir -p "$work/out"
  XDG_DATA_HOME="$work/share" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
    "$build/scripts/bench/orvanta-window-progress-bench" "$work/out" "$atonce" "$work/in/"*.mp4
done
