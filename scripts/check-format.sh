#!/usr/bin/env bash
# Checks that the C++ files changed since a base revision are as .clang-format lays them out.
# Usage: scripts/check-format.sh [--fix] [--all | BASE]   (BASE defaults to main; --all checks every tracked
# C++ file, as the test command does; --fix formats those files in place)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

fix=0
all=0
base=main
for arg in "$@"; do
  case "$arg" in
    --fix) fix=1 ;;
    --all) all=1 ;;
    -*) echo "usage: scripts/check-format.sh [--fix] [--all | BASE]" >&2; exit 2 ;;
    *) base="$arg" ;;
  esac
done

if ! command -v clang-format >/dev/null; then
  bash "$root/scripts/install-deps.sh" --with-format-tools
fi

# From where the branch left the base, so that what others landed on it meanwhile does not count; uncommitted
# changes and new files count too.
patterns=('*.cpp' '*.h' '*.hpp' '*.c' '*.cc')
files=()
if [[ $all -eq 1 ]]; then
  base="--all"
  while IFS= read -r -d '' f; do
    files+=("$f")
  done < <(git ls-files -z -- "${patterns[@]}")
else
  fork="$(git merge-base "$base" HEAD)"
  while IFS= read -r -d '' f; do
    files+=("$f")
  done < <(git diff -z --name-only --diff-filter=ACMR "$fork" -- "${patterns[@]}"
            git ls-files -z --others --exclude-standard -- "${patterns[@]}")
fi
if [[ ${#files[@]} -eq 0 ]]; then
  echo "No C++ files changed since $base."
  exit 0
fi

if [[ $fix -eq 1 ]]; then
  clang-format -i "${files[@]}"
  echo "Formatted ${#files[@]} file(s)."
  exit 0
fi

bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
if [[ ${#bad[@]} -ne 0 ]]; then
  echo "Not formatted as .clang-format says (scripts/check-format.sh --fix $base formats them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "${#files[@]} file(s) formatted as .clang-format says."
