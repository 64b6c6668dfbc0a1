#!/usr/bin/env bash
# Cross-builds core access, the VEGAS plug-ins, the test cores and the Windows test programs with mingw-w64,
# and runs them under Wine: the registry, LoadLibrary, one-time initialisation, version resources and the PE
# import walk on a real Windows API.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANTA_WINDOWS_BUILD:-$root/build-windows}"

bash "$root/scripts/install-deps.sh" --with-windows-tools --with-gui-tools

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DORVANTA_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  "$wine" wineboot -i >/dev/null 2>&1 || true
fi

windows_path() { echo "Z:${1//\//\\}"; }

passed=0
failed=0
run() { # description, program, arguments...
  local description="$1"; shift
  if output=$(cd "$build/tests/bin" && timeout 120 ${with_display:-} "$wine" "$@" 2>&1); then
    # The summary is the program's last line; xvfb-run's X server may add its own goodbye after it.
    passed=$((passed + 1)); echo "ok   $description: $(grep -v '^X connection to' <<<"$output" | tail -n 1)"
  else
    failed=$((failed + 1)); echo "FAIL $description"; echo "$output"
  fi
}

run "core access" windows_core_tests.exe
for sdk in 22 18; do
  plugin="$(windows_path "$build/Plugins/VEGASPro${sdk}Plugin/quorvexproplug-vegas${sdk}.dll")"
  for case in "good started" "initfails refused" "version3 refused" "version5 refused" "nullfactory refused" \
              "throwingfactory refused" "nofactory refused"; do
    set -- $case
    run "vegas${sdk} with the $1 core" vegas_test_host.exe "$plugin" "$(windows_path "$build/tests/testcores/$1")" "$2"
  done
  # The property page needs a display: a virtual one for this run only, so that no other box can wait on it.
  # Wine's desktop process keeps the display it started with, so the server of the runs before must be gone.
  "$wineserver" -w
  with_display="xvfb-run -a" run "vegas${sdk} render flow" vegas_render_host.exe "$plugin" "$(windows_path "$build/tests/testcores/recording")"
  "$wineserver" -w
done
# The Audition plug-in's settings dialog and message box are real windows: they get a virtual display too.
amio="$(windows_path "$build/Plugins/AuditionPlugin/QuorvexPro.amio")"
pathonly="$(windows_path "$build/tests/audition/pathonly")"
with_display="xvfb-run -a" run "audition with the recording core" audition_test_host.exe "$amio" "$(windows_path "$build/tests/audition/core")" \
  "$pathonly" started
"$wineserver" -w
with_display="xvfb-run -a" run "audition with the initfails core" audition_test_host.exe "$amio" "$(windows_path "$build/tests/testcores/initfails")" \
  "$pathonly" initfails
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
