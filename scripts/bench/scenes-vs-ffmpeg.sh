#!/usr/bin/env bash
# Every preset scene (refcore/presets/scenes.json) through orvanta-cli against the ffmpeg command line with the
# same encoders, options and timing repair, on one input with stereo 48 kHz audio, run in turn several times;
# prints the medians, the pairwise wall and CPU ratios, and whether both coded the same packets. Target: every
# scene at most 1.0x its ffmpeg command. The audio-only scene's CPU ratio is the figure to watch there: its
# ffmpeg command decodes no video (-vn).
# Usage: scripts/bench/scenes-vs-ffmpeg.sh [seconds] [WIDTHxHEIGHT] [scene name filter]   (BENCH_RUNS=5 pairs)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-5}"
size="${2:-1920x1080}"
only="${3:-}"
build_targets quorvexpro orvanta-cli
export LOCALAPPDATA="$work/data" QUORVEXPRO_HOME="$build/core-home"
scenes="$root/refcore/presets/scenes.json"
make_input "$work/in.mp4" "$seconds" "$size"
echo "$(nproc) cores; ${seconds}s ${size}p25 input with stereo 48 kHz audio; $runs pairs after a warm-up pair"

# The timing repair orvanta-cli applies: constant frame rate, audio placed by its timestamps from zero.
repair_video="-fps_mode cfr -r 25"
repair_audio="-af aresample=async=1:first_pts=0"
# name | file of the main output | ffmpeg's output options and files
matched=(
  "H.264 MP4 (AAC)|in.mp4|$repair_video $repair_audio -c:v libx264 -pix_fmt yuv420p -preset medium -crf 20 -c:a aac -b:a 192k -movflags +faststart OUT.mp4"
  "H.265 MKV (Opus)|in.mkv|$repair_video $repair_audio -c:v libx265 -pix_fmt yuv420p -preset medium -crf 24 -x265-params log-level=error -c:a libopus -b:a 160k OUT.mkv"
  "ProRes 422 HQ MOV (PCM)|in.mov|$repair_video $repair_audio -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -c:a pcm_s24le OUT.mov"
  "FFV1 lossless MKV (FLAC)|in.mkv|$repair_video $repair_audio -c:v ffv1 -level 3 -slices 4 -c:a flac OUT.mkv"
  "AAC audio only (M4A)|in.m4a|-vn $repair_audio -c:a aac -b:a 256k -movflags +faststart -f ipod OUT.m4a"
  "H.264 master + proxy|in.mp4|-map 0:v -map 0:a $repair_video $repair_audio -c:v libx264 -pix_fmt yuv420p -preset slow -crf 16 -c:a aac -b:a 192k OUT.mp4 -map 0:v -map 0:a $repair_video $repair_audio -vf scale=640:-2 -c:v libx264 -pix_fmt yuv420p -preset veryfast -crf 28 -c:a aac -b:a 96k OUT_proxy.mp4"
)
for entry in "${matched[@]}"; do
  IFS='|' read -r name file options <<< "$entry"
  [[ -n "$only" && "$name" != *"$only"* ]] && continue
  orvanta="rm -rf '$work/out' && mkdir '$work/out' && '$build/orvanta/orvanta-cli' --scenes '$scenes' --scene '$name' --output-dir '$work/out' '$work/in.mp4'"
  ffmpeg="rm -rf '$work/ff' && mkdir '$work/ff' && ffmpeg -nostdin -v error -y -i '$work/in.mp4' ${options//OUT/$work/ff/in}"
  compare "$name: A orvanta-cli, B ffmpeg" "$orvanta" "$ffmpeg"
  say_same "$work/out/$file" "$work/ff/$file" "" "orvanta-cli coded the same video and audio as ffmpeg"
done
