#!/usr/bin/env bash
# The window with 10000 queued rows: how long adding, saving, pasting, moving and removing them holds the
# event loop (headless). Target: every step below 500 ms.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_targets quorvexpro orvanta-queue-bench
mkdir -p "$work/data/QuorvexPro" "$work/files"
cp "$root/refcore/presets/scenes.json" "$work/data/QuorvexPro/scenes.json"
LOCALAPPDATA="$work/data" XDG_DATA_HOME="$work/share" XDG_CONFIG_HOME="$work/config" \
  QUORVEXPRO_HOME="$build/core-home" QT_QPA_PLATFORM=offscreen \
  "$build/scripts/bench/orvanta-queue-bench" "$work/files" "${1:-10000}"
