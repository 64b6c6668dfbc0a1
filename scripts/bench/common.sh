# Shared by the benchmark scripts: a Release build of the named targets, a work folder, timing helpers, and the
# scene that the ffmpeg command lines are compared with.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${ORVANTA_BENCH_BUILD:-$root/build-bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

build_targets() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_TOOLS=ON >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
}

# The bench scene: libx264 veryfast CRF 23 and AAC 192k in MP4, the same as the ffmpeg commands use.
write_bench_scene() {
  mkdir -p "$work/data/QuorvexPro"
  cat > "$work/data/QuorvexPro/scenes.json" <<JSON
{ "version": 1, "scenes": [ { "name": "bench", "nodes": [
  { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "veryfast", "crf": "23" } },
  { "type": "audioEncoder", "id": "a", "codec": "aac", "options": { "b": "192k" } },
  { "type": "output", "container": "mp4", "video": "v", "audio": "a" } ] } ] }
JSON
}

now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }
best() { awk -v a="$1" -v b="${2:-1e9}" 'BEGIN { print (a < b ? a : b) }'; }
