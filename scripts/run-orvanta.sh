#!/usr/bin/env bash
# Builds Orvanta, the reference core and the Designer, seeds the default scenes when the user has none,
# and starts Orvanta with that core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANTA_BUILD:-$root/build}"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF
cmake --build "$build" --parallel

# The build puts libquorvexpro.so and the Designer side by side: that folder is the core's home.
export QUORVEXPRO_HOME="$build/core-home"

data="${LOCALAPPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}/QuorvexPro"
mkdir -p "$data"
if [[ ! -e "$data/scenes.json" ]]; then
  cp "$root/refcore/presets/scenes.json" "$data/scenes.json"
  echo "Installed the default scenes in $data/scenes.json"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  cat >&2 <<EOF

Orvanta's window needs a display: X11 (DISPLAY) or Wayland (WAYLAND_DISPLAY), or a Qt platform chosen with
QT_QPA_PLATFORM (for example QT_QPA_PLATFORM=offscreen). None is set, so the window is not started.

Everything is built. The command line works without a display:

  export PATH="$build/orvanta:\$PATH" QUORVEXPRO_HOME="$QUORVEXPRO_HOME"
  orvanta-cli --help

The scenes it offers now:
EOF
  "$build/orvanta/orvanta-cli" --list-scenes >&2
  exit 0
fi

exec "$build/orvanta/orvanta" "$@"
