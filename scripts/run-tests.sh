#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVANTA_TEST_BUILD:-$root/build-test}"

bash "$root/scripts/install-deps.sh" --with-format-tools

# Formatting first: it takes seconds and keeps layout out of reviews.
bash "$root/scripts/check-format.sh" --all

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build "$build" --parallel

# clang-tidy over every source (a fresh clone has no base to diff against); it needs the build's generated files.
bash "$root/scripts/check-tidy.sh" "$build" --all

# The optimised build that the README's first command makes: its warnings differ from the debug build's. The
# benchmark and screenshot tools are built with it, so that they keep up with the code they drive.
release="${ORVANTA_RELEASE_BUILD:-$root/build-release}"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_TOOLS=ON
cmake --build "$release" --parallel

# The Windows builds of core access and the plug-ins, under Wine.
bash "$root/scripts/windows-tests.sh"

# The plug-ins' races under ThreadSanitizer (the VEGAS start, writes racing an Audition export's end): a small
# core-only build of those tests.
tsan="${ORVANTA_TSAN_BUILD:-$root/build-tsan}"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_CORE_ONLY=ON -DORVANTA_SANITIZE_THREAD=ON
cmake --build "$tsan" --parallel --target vegas_start_race_tests audition_session_race_tests
TSAN_OPTIONS="halt_on_error=1" "$tsan/tests/Plugins/vegas_start_race_tests"
TSAN_OPTIONS="halt_on_error=1" "$tsan/tests/Plugins/audition_session_race_tests"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600

# A batch as a Slurm job array, on a single-node Slurm that the test starts and stops.
timeout 900 bash "$root/scripts/farm/test-slurm.sh" "$build"
