#!/usr/bin/env bash
# Eight 30-second 720p inputs through a fast scene: sequential against parallel (2, 4, all cores) and against
# the ffmpeg command line one file after another; then the peak memory of one item for a 1-minute and a
# 10-minute input (it must not grow with the duration). Targets: parallel 4 at least 2.5x sequential on 4+ cores.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_targets quorvexpro orvanta-cli

mkdir -p "$work/data/QuorvexPro"
cat > "$work/data/QuorvexPro/scenes.json" <<JSON
{ "version": 1, "scenes": [ { "name": "fast", "nodes": [
  { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "veryfast", "threads": "2" } },
  { "type": "audioEncoder", "id": "a", "codec": "aac" },
  { "type": "output", "container": "mp4", "video": "v", "audio": "a" } ] } ] }
JSON
export LOCALAPPDATA="$work/data" QUORVEXPRO_HOME="$build/core-home"

make_input() { # name seconds
  ffmpeg -v error -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$2" -f lavfi -i "sine=duration=$2" \
         -c:v libx264 -preset ultrafast -c:a aac "$work/$1"
}
echo "Generating inputs..."
make_input clip.mp4 30
inputs=()
for i in 1 2 3 4 5 6 7 8; do cp "$work/clip.mp4" "$work/in$i.mp4"; inputs+=("$work/in$i.mp4"); done


run_cli() { # parallel
  rm -rf "$work/out"; mkdir -p "$work/out"
  local start; start=$(now)
  "$build/orvanta/orvanta-cli" --scene fast --output-dir "$work/out" --parallel "$1" "${inputs[@]}" >/dev/null
  since "$start"
}

sequential=$(run_cli 1)
echo "sequential: ${sequential}s"
for n in 2 4 "$(nproc)"; do
  t=$(run_cli "$n")
  awk -v n="$n" -v t="$t" -v s="$sequential" 'BEGIN { printf "parallel %d: %ss, %.2fx sequential\n", n, t, s / t }'
done
start=$(now)
for f in "${inputs[@]}"; do
  ffmpeg -v error -y -i "$f" -c:v libx264 -preset veryfast -threads 2 -c:a aac "$work/ffmpeg.mp4"
done
ffmpeg_time=$(since "$start")
awk -v t="$ffmpeg_time" -v s="$sequential" 'BEGIN { printf "ffmpeg one after another: %ss (sequential orvanta-cli %.2fx)\n", t, t / s }'

peak() { # input -> peak resident memory in MiB of one orvanta-cli run
  rm -rf "$work/out"; mkdir -p "$work/out"
  "$build/orvanta/orvanta-cli" --scene fast --output-dir "$work/out" "$1" >/dev/null &
  local pid=$! high=0 kb
  while kill -0 "$pid" 2>/dev/null; do
    kb=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    [[ -n "$kb" && "$kb" -gt "$high" ]] && high=$kb
    sleep 0.2
  done
  wait "$pid"
  echo $((high / 1024))
}
make_input one.mp4 60
make_input ten.mp4 600
echo "peak memory: 1-minute input $(peak "$work/one.mp4") MiB, 10-minute input $(peak "$work/ten.mp4") MiB"
