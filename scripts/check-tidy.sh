#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the project's C++ sources.
# Usage: scripts/check-tidy.sh BUILD [--all | BASE]   (BUILD: a configured build folder with compile_commands.json;
# BASE defaults to main: only the sources changed since the branch left it; --all: every tracked source)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: scripts/check-tidy.sh BUILD [--all | BASE]}"
what="${2:-main}"
cd "$root"

if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "$build/compile_commands.json is missing: configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi

# Only files the build compiles (the Windows-only sources are not in a Linux build's database).
files=()
while IFS= read -r -d '' f; do
  grep -qF "\"$root/$f\"" "$build/compile_commands.json" && files+=("$root/$f")
done < <(if [[ "$what" == "--all" ]]; then
           git ls-files -z -- '*.cpp'
         else
           git diff -z --name-only --diff-filter=ACMR "$(git merge-base "$what" HEAD)" -- '*.cpp'
           git ls-files -z --others --exclude-standard -- '*.cpp'
         fi)
if [[ ${#files[@]} -eq 0 ]]; then
  echo "No C++ sources to check."
  exit 0
fi

# The build's flags are for g++: its own options go, and clang's warnings are not what this check is about.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sed -e 's/ -fno-gnu-unique//g' "$build/compile_commands.json" >"$work/compile_commands.json"
out="$work/out"
headers="^$root/(core|orvanta|refcore|designer|Plugins|tests|scripts)/"
if ! run-clang-tidy -p "$work" -j "$(nproc)" -quiet -header-filter="$headers" -extra-arg=-Wno-error -extra-arg=-w \
    "${files[@]}" >"$out" 2>&1; then
  sed "s/\x1b\[[0-9;]*m//g" "$out" | grep -E "^/.*: (warning|error):" | sort -u >&2 || cat "$out" >&2
  echo "clang-tidy found problems (checks in .clang-tidy)." >&2
  exit 1
fi
echo "${#files[@]} source(s) pass clang-tidy."
