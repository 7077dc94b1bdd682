#!/usr/bin/env bash
# Sets up everything and runs the whole test suite: the normal build with
# warnings as errors, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Debian package installed, run and removed
# for real, and a short bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# One line at the end: passed, or the stage that failed.
stage="setup"
verdict() {
  local status=$?
  if [ $status -eq 0 ]; then
    echo "== test.sh: all stages passed"
  else
    echo "== test.sh: FAILED at stage: $stage (status $status)"
  fi
}
trap verdict EXIT

# Without full debug information the builds take a third less time on two
# cores; the code generated, and so every bit the tests check, is the same.
release_flags=-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG"
sanitizer_flags=-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"

stage="build"
echo "== build (warnings are errors)"
scripts/setup.sh build -DRCHELI_WERROR=ON "$release_flags"
stage="layout"
echo "== layout (clang-format)"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

stage="tests"
echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

stage="Debian package"
echo "== Debian package (lintian; apt-get install, run the installed programs, remove)"
deb=$(scripts/package.sh build -DRCHELI_WERROR=ON "$release_flags" 2>build/package.log) ||
  { cat build/package.log; exit 1; }
tests/dist/package_test.sh "$deb" .

stage="sanitizer build"
echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/setup.sh build-asan -DRCHELI_WERROR=ON -DRCHELI_SANITIZE=ON -DRCHELI_BENCH=OFF \
  "$sanitizer_flags"
stage="tests under the sanitizers"
echo "== tests under the sanitizers"
# Mesa's software renderer keeps allocations for the life of the process.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600

stage="fuzzing"
echo "== fuzzing (bounded; clang, warnings are errors)"
CC=clang CXX=clang++ RCHELI_TARGETS="fuzz_stick_frame fuzz_recording" \
  scripts/setup.sh build-fuzz -DRCHELI_FUZZ=ON -DRCHELI_BENCH=OFF -DRCHELI_WERROR=ON
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j2 --timeout 300
