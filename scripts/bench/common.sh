# Shared by the benchmark scripts: a Release build of the named targets, a work folder, the scene that the ffmpeg
# command lines are matched with, and the timing of rivals run in turn.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${ORVANTA_BENCH_BUILD:-$root/build-bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Counted runs of each rival, after one warm-up run each.
runs="${BENCH_RUNS:-5}"

# ORVANTA_BENCH_BUILD=DIR ORVANTA_BENCH_PREBUILT=1 times a tree built elsewhere (an earlier commit, say) as it is.
build_targets() {
  [[ -n "${ORVANTA_BENCH_PREBUILT:-}" ]] && return 0
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_TOOLS=ON >/dev/null
  # Builds share the machine with whatever else runs: at most half its cores.
  cmake --build "$build" --parallel "$(( ($(nproc) + 1) / 2 ))" --target "$@" >/dev/null
}

# The bench scenes: libx264 at the named preset, CRF 23, and AAC 192k in MP4, as the ffmpeg commands use.
write_bench_scene() {
  mkdir -p "$work/data/QuorvexPro"
  local scenes="" preset
  for preset in ultrafast veryfast fast medium slow; do
    scenes+="${scenes:+,}
  { \"name\": \"$preset\", \"nodes\": [
    { \"type\": \"videoEncoder\", \"id\": \"v\", \"codec\": \"libx264\", \"options\": { \"preset\": \"$preset\", \"crf\": \"23\" } },
    { \"type\": \"audioEncoder\", \"id\": \"a\", \"codec\": \"aac\", \"options\": { \"b\": \"192k\" } },
    { \"type\": \"output\", \"container\": \"mp4\", \"video\": \"v\", \"audio\": \"a\" } ] }"
  done
  printf '{ "version": 1, "scenes": [%s ] }\n' "$scenes" > "$work/data/QuorvexPro/scenes.json"
  export LOCALAPPDATA="$work/data" QUORVEXPRO_HOME="$build/core-home"
}

# An input with stereo 48 kHz audio, so that the audio encoder's share of the work is what users see.
make_input() { # file seconds WIDTHxHEIGHT
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$3:rate=25:duration=$2" \
         -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$2" -ac 2 \
         -c:v libx264 -preset ultrafast -c:a aac -b:a 192k "$1"
}

# Runs a shell command line in its own process group and prints "WALL_SECONDS PEAK_MIB CPU_SECONDS": the wall
# time of the whole command, the largest sum of the resident memory of all its processes, sampled every 50 ms,
# and the user and system time of all its processes (as /usr/bin/time counts the children it waited for).
measure() {
  local start pid high=0 kb
  start=$(date +%s.%N)
  setsid /usr/bin/time -o "$work/cpu" -f '%U %S' bash -c "$1" >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    # ps fails once the group is gone.
    kb=$({ ps -o rss= -g "$pid" 2>/dev/null || true; } | awk '{ s += $1 } END { print s + 0 }')
    ((kb > high)) && high=$kb
    sleep 0.05
  done
  wait "$pid" || echo "warning: exit $? from: $1" >&2
  awk -v a="$(date +%s.%N)" -v b="$start" -v k="$high" -v cpu="$(tail -1 "$work/cpu")" \
      'BEGIN { split(cpu, c, " "); printf "%.3f %.0f %.2f\n", a - b, k / 1024, c[1] + c[2] }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Median, minimum and maximum of the numbers on standard input, as "M (MIN-MAX)".
spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2); printf "%.3f (%.3f-%.3f)", m, v[1], v[NR] }'
}

# Runs A and B in turn (warm-up A B, then A B A B ...), and prints one line: the medians of both wall times,
# peaks and CPU times, and the median, minimum and maximum of the pairwise wall and CPU ratios A/B (the
# machine's drift cancels in a pair), with the machine's load average before the first pair.
# Usage: compare LABEL 'COMMAND A' 'COMMAND B'
compare() {
  local label=$1 a=$2 b=$3 i ta tb load
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  measure "$a" >/dev/null
  measure "$b" >/dev/null
  : > "$work/pairs"
  for ((i = 0; i < runs; i++)); do
    ta=$(measure "$a")
    tb=$(measure "$b")
    echo "$ta $tb" >> "$work/pairs"
  done
  local wa wb ma mb ca cb r rc
  wa=$(awk '{ print $1 }' "$work/pairs" | median)
  wb=$(awk '{ print $4 }' "$work/pairs" | median)
  ma=$(awk '{ print $2 }' "$work/pairs" | median)
  mb=$(awk '{ print $5 }' "$work/pairs" | median)
  ca=$(awk '{ print $3 }' "$work/pairs" | median)
  cb=$(awk '{ print $6 }' "$work/pairs" | median)
  r=$(awk '{ print $1 / $4 }' "$work/pairs" | spread)
  rc=$(awk '{ print ($6 > 0 ? $3 / $6 : 0) }' "$work/pairs" | spread)
  printf '%-58s A %7.2fs %6.0f MiB %7.2f cpu-s | B %7.2fs %6.0f MiB %7.2f cpu-s | A/B wall %s, cpu %s, %d pairs, load %s\n' \
         "$label" "$wa" "$ma" "$ca" "$wb" "$mb" "$cb" "$r" "$rc" "$runs" "$load"
}

# The N list of the `xargs -P N ffmpeg` rivals: the powers of two below the cores this process may run on, then
# their count (1 2 4 8 15 on 15 cores, 1 2 4 7 under `taskset -c 8-14`).
rival_counts() {
  local n=1 cores
  cores=$(nproc)
  while ((n < cores)); do printf '%d ' "$n"; n=$((n * 2)); done
  echo "$cores"
}

# The command line of `xargs -P N ffmpeg` over the .mp4 files of a folder in list order, with the bench scene's
# encoders at veryfast and orvanta-cli's timing repair. Usage: xargs_ffmpeg N INPUT_FOLDER OUTPUT_FOLDER
xargs_ffmpeg() {
  echo "ls '$2/'*.mp4 | xargs -P $1 -n 1 sh -c 'exec ffmpeg -nostdin -v error -y -i \"\$1\" -fps_mode cfr -r 25 \
-af aresample=async=1:first_pts=0 -c:v libx264 -preset veryfast -crf 23 -c:a aac -b:a 192k \"\$0/\${1##*/}\"' '$3'"
}

# The video and audio packets of a file, hashed: equal hashes mean the same coded content.
content_hash() { # file [streams, default all]
  ffmpeg -nostdin -v error -i "$1" -map "0${2:+:$2}" -c copy -f framemd5 - | grep -v '^#' | md5sum | cut -c1-12
}

# Prints whether two files hold the same coded packets of the given streams. Usage: say_same A B STREAMS CLAIM
say_same() {
  if [[ "$(content_hash "$1" "$3")" == "$(content_hash "$2" "$3")" ]]; then
    echo "  $4"
  else
    echo "  NOT SO: $4"
  fi
}
