#!/usr/bin/env bash
# Runs a batch as a job array on a real single-node Slurm started for the test, and checks what a farm user
# relies on: good files complete, a broken file fails only its own task, the summary counts, a second
# submission does nothing new, the summary's resubmission after a failure makes only what is missing, inputs
# of one name from two folders in different tasks each get their own output, and a cancelled array leaves no
# partial files.
#   test-slurm.sh BUILD-FOLDER    (a build with orvanta-cli and the core's home, as run-tests.sh makes)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:?usage: test-slurm.sh BUILD-FOLDER}" && pwd)"
farm="$root/scripts/farm"

bash "$root/scripts/install-deps.sh" --with-farm-tools

scratch="$(mktemp -d /tmp/orvanta-slurm-test.XXXXXX)"
chmod 755 "$scratch"
cleanup() {
  "$farm/local-slurm.sh" stop "$scratch/slurm" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
check() { # description, command...
  local description="$1"; shift
  if "$@"; then echo "ok   $description"; else echo "FAIL $description"; failures=$((failures + 1)); fi
}

eval "$("$farm/local-slurm.sh" start "$scratch/slurm")"
export QUORVEXPRO_HOME="$build/core-home"
cli="$build/orvanta/orvanta-cli"
scenes="$root/refcore/presets/scenes.json"
scene="H.264 MP4 (AAC)"

# 16 two-second clips, one of them not media at all.
mkdir -p "$scratch/in" "$scratch/out" "$scratch/logs"
for i in $(seq -w 0 15); do
  ffmpeg -v error -f lavfi -i "testsrc=size=320x240:rate=25:duration=2" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" -ac 2 -shortest \
    -c:v libx264 -preset ultrafast -c:a aac "$scratch/in/clip-$i.mp4"
done
head -c 200000 /dev/urandom >"$scratch/in/clip-07.mp4"
ls "$scratch"/in/*.mp4 >"$scratch/files.txt"

submit() { # [--] file list, output folder, log folder, extra arguments...: prints the job id
  local end=()
  [[ "$1" != -- ]] || { end=(--); shift; }
  local list="$1" out="$2" logs="$3"; shift 3
  "$farm/orvanta-slurm-array" --cli "$cli" --scenes "$scenes" --scene "$scene" --output-dir "$out" \
    --log-dir "$logs" --cpus-per-task 1 "$@" "${end[@]}" "$list" | sed -n 's/.*job array \([0-9]*\) .*/\1/p' || true
}
wait_for() { # job id, seconds
  local deadline=$((SECONDS + $2))
  while [[ -n "$(squeue -h -j "$1" 2>/dev/null)" ]]; do
    [[ $SECONDS -lt $deadline ]] || { echo "job $1 still runs after $2 s"; return 1; }
    sleep 1
  done
}
task_exit_codes() { # job id: "index exit" lines, sorted by index
  scontrol -o show job "$1" | sed -n 's/.*ArrayTaskId=\([0-9]*\) .*ExitCode=\([0-9]*\):.*/\1 \2/p' | sort -n
}
frames_of() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
all_outputs_complete() { # folder, expected count (- for any), frames each
  local count=0 f
  for f in "$1"/* "$1"/.[!.]*; do
    [[ -e "$f" ]] || continue
    # The folder's completion record and its lock file (docs/scenes.md).
    [[ "$(basename "$f")" != .orvanta-completed.* ]] || continue
    [[ -f "$f" && "$f" == *.mp4 ]] || { echo "unexpected file $f"; return 1; }
    [[ "$(frames_of "$f" 2>/dev/null)" == "$3" ]] || { echo "incomplete output $f"; return 1; }
    count=$((count + 1))
  done
  [[ "$2" == - || $count -eq $2 ]] || { echo "$count outputs in $1, expected $2"; return 1; }
}
encoding_in() { # log folder, seconds: waits until a task of the submission there reports progress
  local deadline=$((SECONDS + $2))
  until cat "$1"/*/task-*.jsonl 2>/dev/null | grep -q '"event":"progress"'; do
    [[ $SECONDS -lt $deadline ]] || return 1
    sleep 0.5
  done
}
summary_value() { python3 -c 'import json,sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1"; }

# First submission: 8 tasks of 2 files, at most 3 at once.
job="$(submit "$scratch/files.txt" "$scratch/out" "$scratch/logs" --tasks 8 --max-running 3)"
check "the array is accepted" test -n "$job"
check "the array ends" wait_for "$job" 300
check "the 15 good files have complete outputs" all_outputs_complete "$scratch/out" 15 50
codes="$(task_exit_codes "$job" | tr '\n' ' ')"
check "only the broken file's task failed" test "$codes" = "0 0 1 0 2 0 3 1 4 0 5 0 6 0 7 0 "
if [[ "$codes" != "0 0 1 0 2 0 3 1 4 0 5 0 6 0 7 0 " ]]; then
  echo "task exit codes: $codes"
  for log in "$scratch"/logs/*/task-*.err; do echo "--- $log"; tail -n 20 "$log"; done
fi
json="$("$farm/orvanta-farm-summary" --json "$scratch/logs" || true)"
check "the summary counts 15 done and 1 failed" \
  test "$(summary_value done <<<"$json") $(summary_value failed <<<"$json") $(summary_value skipped <<<"$json")" = "15 1 0"
check "the summary names the broken file and why" \
  python3 -c 'import json,sys; f=json.load(sys.stdin)["failures"]; sys.exit(not (len(f)==1 and f[0]["file"].endswith("clip-07.mp4") and f[0]["error"] and f[0]["task"]==3))' <<<"$json"
"$farm/orvanta-farm-summary" "$scratch/logs" || true

# Second submission of the same batch: nothing new is written.
before="$(cd "$scratch/out" && ls -l --time-style=+%s.%N | sort)"
job="$(submit "$scratch/files.txt" "$scratch/out" "$scratch/logs" --tasks 8 --max-running 3)"
check "the second array ends" wait_for "$job" 300
check "the second submission wrote nothing" test "$(cd "$scratch/out" && ls -l --time-style=+%s.%N | sort)" = "$before"
json="$("$farm/orvanta-farm-summary" --json "$scratch/logs" || true)"
check "the second summary counts 15 skipped and 1 failed" \
  test "$(summary_value done <<<"$json") $(summary_value failed <<<"$json") $(summary_value skipped <<<"$json")" = "0 1 15"

check "a task with one CPU encodes one item at a time" \
  bash -c "grep -h '\"event\":\"batchStarted\"' '$scratch'/logs/*/task-0.jsonl | head -n 1 | grep -q '\"parallel\":1,'"
check "FFmpeg's and the core's messages of a task are in the submission's folder" \
  bash -c "ls '$scratch'/logs/*/task-3.log '$scratch'/logs/*/task-3.data/QuorvexPro/logs/*.log >/dev/null"
check "the summary gives every task its node, start and end" \
  python3 -c 'import json,sys; t=json.load(sys.stdin)["tasksInDetail"]; sys.exit(not (len(t)==8 and all(v["node"] and v["start"] and v["end"] and v["seconds"] is not None for v in t.values())))' <<<"$json"

# The broken file mended, the command that the summary prints resubmits what is missing: that file alone.
cp "$scratch/in/clip-00.mp4" "$scratch/in/clip-07.mp4"
resubmit="$( ("$farm/orvanta-farm-summary" "$scratch/logs" || true) | sed -n 's/^    \(.*orvanta-slurm-array .* -- .*\)$/\1/p' | tail -n 1)"
check "the summary prints the command that resubmits the missing file" test -n "$resubmit"
job="$(eval "$resubmit" | sed -n 's/.*job array \([0-9]*\) .*/\1/p')"
check "the resubmission ends" wait_for "$job" 300
check "the resubmission made the mended file" all_outputs_complete "$scratch/out" 16 50
json="$("$farm/orvanta-farm-summary" --json "$scratch/logs" || true)"
check "the resubmission counts 1 done" \
  test "$(summary_value done <<<"$json") $(summary_value failed <<<"$json") $(summary_value skipped <<<"$json")" = "1 0 0"

# Same names from two camera cards, split so that each name meets its twin in another task.
mkdir -p "$scratch/card1" "$scratch/card2" "$scratch/out-cards"
for card in card1 card2; do
  for i in 0 1 2 3; do cp "$scratch/in/clip-0$i.mp4" "$scratch/$card/A00$i.mp4"; done
done
ls "$scratch"/card1/*.mp4 "$scratch"/card2/*.mp4 >"$scratch/-cards.txt"
for round in first second; do
  job="$(cd "$scratch" && submit -- -cards.txt "$scratch/out-cards" "$scratch/logs-cards" --tasks 4 --max-running 1)"
  check "the $round card array ends" wait_for "$job" 300
  check "after the $round card array each of the 8 clips has its own output" all_outputs_complete "$scratch/out-cards" 8 50
done
json="$("$farm/orvanta-farm-summary" --json -- "$scratch/logs-cards" || true)"
check "the second card array skips all 8" \
  test "$(summary_value done <<<"$json") $(summary_value skipped <<<"$json")" = "0 8"

# Tasks that cannot start (no core at the path given): the summary shows the error each one exited 2 with.
job="$(submit "$scratch/files.txt" "$scratch/out-nocore" "$scratch/logs-nocore" --tasks 2 --core-home /nonexistent/core)"
check "the array without a core ends" wait_for "$job" 120
json="$("$farm/orvanta-farm-summary" --json "$scratch/logs-nocore" || true)"
check "the summary shows why the tasks failed to start" \
  python3 -c 'import json,sys; s=json.load(sys.stdin)["taskStates"]; sys.exit(not all(v.startswith("failed to start: ") and len(v) > 20 for v in s.values()))' <<<"$json"

# The submission refuses an unknown scene, with the scenes there are; the summary refuses a mistyped option and
# ends quietly when its reader goes away.
refused="$("$farm/orvanta-slurm-array" --cli "$cli" --scenes "$scenes" --scene "No such scene" --output-dir \
             "$scratch/out-none" --log-dir "$scratch/logs-none" "$scratch/files.txt" 2>&1)" && code=0 || code=$?
check "an unknown scene is refused before submission, with the scene list" \
  bash -c '[[ $0 -eq 2 && "$1" == *"No such scene"* && "$1" == *"$2"* ]]' "$code" "$refused" "$scene"
"$farm/orvanta-farm-summary" --jsn "$scratch/logs" >/dev/null 2>&1 && code=0 || code=$?
check "a mistyped summary option is an error" test "$code" -eq 2
check "the summary into head gives no traceback" \
  test -z "$( ("$farm/orvanta-farm-summary" "$scratch/logs" | head -n 1 >/dev/null) 2>&1)"

# A cancelled array: longer files, cancelled while its first items encode.
mkdir -p "$scratch/long" "$scratch/out-cancelled"
for i in 0 1 2 3; do
  ffmpeg -v error -f lavfi -i "testsrc=size=1280x720:rate=25:duration=30" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=30" -ac 2 -shortest \
    -c:v libx264 -preset ultrafast -c:a aac "$scratch/long/long-$i.mp4"
done
ls "$scratch"/long/*.mp4 >"$scratch/long.txt"
job="$(submit "$scratch/long.txt" "$scratch/out-cancelled" "$scratch/logs-cancelled" --max-running 2)"
encoding_in "$scratch/logs-cancelled" 120 || true
check "the long array was encoding when cancelled" \
  bash -c "cat '$scratch'/logs-cancelled/*/task-*.jsonl | grep -q '\"event\":\"progress\"'"
scancel "$job"
check "the cancelled array ends" wait_for "$job" 120
check "every cancelled task that ran exits 143" \
  test -z "$(task_exit_codes "$job" | while read -r index code; do
               [[ ! -s "$(ls -d "$scratch"/logs-cancelled/*/)task-$index.jsonl" || $code -eq 143 ]] || echo "$index:$code"
             done)"
"$farm/orvanta-farm-summary" "$scratch/logs-cancelled" || true
check "a cancelled array leaves only complete files" all_outputs_complete "$scratch/out-cancelled" - 750
check "the cancelled tasks were stopped, not finished" \
  test "$(find "$scratch/out-cancelled" -type f -name '*.mp4' | wc -l)" -lt 4
json="$("$farm/orvanta-farm-summary" --json "$scratch/logs-cancelled" || true)"
check "the summary calls the tasks that ran cancelled" \
  python3 -c 'import json,sys; s=json.load(sys.stdin)["taskStates"]; sys.exit(not (s["0"]=="cancelled" and set(s.values()) <= {"cancelled","never ran"}))' <<<"$json"

# A task killed outright (SIGKILL, as after a lost node or the out-of-memory killer) is named as such.
job="$(submit "$scratch/long.txt" "$scratch/out-killed" "$scratch/logs-killed" --tasks 1)"
encoding_in "$scratch/logs-killed" 120 || true
# Not through scancel, which turns SIGKILL into its graceful cancel: every process of the task at once.
for pid in $(scontrol listpids "$job" 2>/dev/null | awk 'NR > 1 && $1 ~ /^[0-9]+$/ {print $1}'); do
  kill -KILL "$pid" 2>/dev/null || true
done
check "the killed array ends" wait_for "$job" 120
json="$("$farm/orvanta-farm-summary" --json "$scratch/logs-killed" || true)"
check "the summary says the task was killed and counts its item as not done" \
  python3 -c 'import json,sys; s=json.load(sys.stdin); sys.exit(not ("killed" in s["taskStates"]["0"] and s["done"] < 4 and s["missing"] == 4 - s["done"]))' <<<"$json"
"$farm/orvanta-farm-summary" "$scratch/logs-killed" || true

# A task that reaches its time limit (Slurm's shortest, one minute) while it encodes.
mkdir -p "$scratch/long3"
for i in 0 1 2 3; do for copy in a b c d e f; do cp "$scratch/long/long-$i.mp4" "$scratch/long3/long-$i$copy.mp4"; done; done
ls "$scratch"/long3/*.mp4 >"$scratch/long3.txt"
job="$(submit "$scratch/long3.txt" "$scratch/out-timeout" "$scratch/logs-timeout" --tasks 1 --sbatch-arg=--time=1)"
check "the array at its time limit ends" wait_for "$job" 240
json="$("$farm/orvanta-farm-summary" --json "$scratch/logs-timeout" || true)"
check "the summary says the task was stopped at the time limit, and so was its item" \
  python3 -c 'import json,sys; s=json.load(sys.stdin); sys.exit(not (s["taskStates"]["0"]=="stopped at the time limit" and any(f["error"]=="Stopped by the scheduler (time limit)" for f in s["failures"])))' <<<"$json"
"$farm/orvanta-farm-summary" "$scratch/logs-timeout" || true

echo "farm test: $failures failed"
[[ $failures -eq 0 ]]
