#!/usr/bin/env bash
# Builds Orvanta and its core, installs the core into a home directory and starts Orvanta with it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANTA_BUILD:-$root/build}"
home="${QUORVEXPRO_HOME:-$build/core-home}"

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=ON
cmake --build "$build" --parallel

mkdir -p "$home"
cp "$build/tests/testcores/good/libquorvexpro.so" "$home/"

export QUORVEXPRO_HOME="$home"
exec "$build/orvanta/orvanta" "$@"
