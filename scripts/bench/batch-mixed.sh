#!/usr/bin/env bash
# A mixed batch, as a folder listing gives it: 30 items of 5 s, then 2 of 120 s (720p, stereo 48 kHz audio),
# through one orvanta-cli with no parallelism flag against `xargs -P N ffmpeg` in list order for N in 1, 2, 4,
# ... and the core count (rival_counts), each pair run in turn several times. Target: orvanta-cli at most 0.80x
# the best N. A loop has to take the files as they come and ends on the long ones; orvanta-cli starts them
# first, with more threads.
# With ORVANTA_BENCH_BASELINE=DIR (a build of an earlier commit), also this build against that one.
# Usage: scripts/bench/batch-mixed.sh [short seconds] [long seconds] [short items] [N list]   (BENCH_RUNS=5 pairs)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
short="${1:-5}"
long="${2:-120}"
count="${3:-30}"
rivals="${4-$(rival_counts)}" # "" for none, e.g. the baseline alone
build_targets quorvexpro orvanta-cli
write_bench_scene

make_input "$work/short.mp4" "$short" 1280x720
make_input "$work/long.mp4" "$long" 1280x720
mkdir -p "$work/in" "$work/ff"
for i in $(seq -w 1 "$count"); do cp "$work/short.mp4" "$work/in/a$i.mp4"; done
cp "$work/long.mp4" "$work/in/z1.mp4"
cp "$work/long.mp4" "$work/in/z2.mp4"
echo "$(nproc) cores; $count items of ${short}s and 2 of ${long}s, 720p with stereo 48 kHz audio, the long ones last;" \
     "$runs pairs after a warm-up pair"

cli() { # build folder
  echo "rm -rf '$work/out' && mkdir '$work/out' && '$1/orvanta/orvanta-cli' --scene veryfast --output-dir '$work/out' '$work/in/'*.mp4"
}
if [[ -n "${ORVANTA_BENCH_BASELINE:-}" ]]; then
  compare "mixed batch: A orvanta-cli, B orvanta-cli of the baseline" "$(cli "$build")" "$(cli "$ORVANTA_BENCH_BASELINE")"
fi
for n in $rivals; do
  ffmpeg=$(xargs_ffmpeg "$n" "$work/in" "$work/ff")
  compare "mixed batch: A orvanta-cli, B xargs -P $n ffmpeg" "$(cli "$build")" "$ffmpeg"
done
