#!/usr/bin/env bash
# One long item through orvanta-cli at x264 veryfast CRF 23 and AAC 192k, its encoder given 2, 3, 5 and 7
# threads (the scene's "threads" option), several runs of each in turn: does an item beside a batch's short ones
# gain from more than its share of the cores? Prints the median, minimum and maximum wall time per count.
# Usage: scripts/bench/item-threads.sh [seconds] [WIDTHxHEIGHT] [thread counts]   (BENCH_RUNS=5 rounds)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-120}"
size="${2:-1280x720}"
counts="${3:-2 3 5 7}"
build_targets quorvexpro orvanta-cli
mkdir -p "$work/data/QuorvexPro"
scenes=""
for n in $counts; do
  scenes+="${scenes:+,}
  { \"name\": \"t$n\", \"nodes\": [
    { \"type\": \"videoEncoder\", \"id\": \"v\", \"codec\": \"libx264\",
      \"options\": { \"preset\": \"veryfast\", \"crf\": \"23\", \"threads\": \"$n\" } },
    { \"type\": \"audioEncoder\", \"id\": \"a\", \"codec\": \"aac\", \"options\": { \"b\": \"192k\" } },
    { \"type\": \"output\", \"container\": \"mp4\", \"video\": \"v\", \"audio\": \"a\" } ] }"
done
printf '{ "version": 1, "scenes": [%s ] }\n' "$scenes" > "$work/data/QuorvexPro/scenes.json"
export LOCALAPPDATA="$work/data" QUORVEXPRO_HOME="$build/core-home"
make_input "$work/in.mp4" "$seconds" "$size"
echo "$(nproc) cores; one ${seconds}s ${size} item; $runs rounds after a warm-up round; load $(cut -d' ' -f1-3 /proc/loadavg)"
run() { measure "rm -rf '$work/out' && mkdir '$work/out' && '$build/orvanta/orvanta-cli' --scene t$1 --output-dir '$work/out' '$work/in.mp4'"; }
for n in $counts; do run "$n" >/dev/null; done
for ((i = 0; i < runs; i++)); do
  for n in $counts; do echo "$n $(run "$n")" >> "$work/times"; done
done
for n in $counts; do
  printf '%d threads: wall %s s, cpu %s s, peak %s MiB\n' "$n" \
         "$(awk -v n="$n" '$1 == n { print $2 }' "$work/times" | spread)" \
         "$(awk -v n="$n" '$1 == n { print $4 }' "$work/times" | median)" \
         "$(awk -v n="$n" '$1 == n { print $3 }' "$work/times" | median)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
