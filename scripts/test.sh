#!/usr/bin/env bash
# Sets up everything and runs the whole test suite: the normal build with
# warnings as errors, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Debian package installed, run and removed
# for real, and a short bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== build (warnings are errors)"
scripts/setup.sh build -DRCHELI_WERROR=ON
echo "== layout (clang-format)"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

echo "== Debian package (lintian; apt-get install, run the installed programs, remove)"
deb=$(scripts/package.sh build -DRCHELI_WERROR=ON 2>build/package.log) ||
  { cat build/package.log; exit 1; }
tests/dist/package_test.sh "$deb" .

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/setup.sh build-asan -DRCHELI_WERROR=ON -DRCHELI_SANITIZE=ON -DRCHELI_BENCH=OFF
echo "== tests under the sanitizers"
# Mesa's software renderer keeps allocations for the life of the process.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600

echo "== fuzzing (bounded)"
CC=clang CXX=clang++ RCHELI_TARGETS="fuzz_stick_frame fuzz_recording" \
  scripts/setup.sh build-fuzz -DRCHELI_FUZZ=ON -DRCHELI_BENCH=OFF
ctest --test-dir build-fuzz -L fuzz --output-on-failure --timeout 300
