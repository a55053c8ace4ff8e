#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs the whole test suite; then builds the
# program and its tests again under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder
# of their own, and runs the whole suite there too. Any finding of a sanitizer fails its test.
#
#   MERO_BUILD_DIR        build folder (default build/ in the source tree)
#   MERO_SANITIZE_DIR     build folder of the sanitizer pass (default build-asan/)
#   MERO_NO_SANITIZE=1    the first pass only
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh --test
jobs="$(nproc)"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build="${MERO_BUILD_DIR:-$here/build}"
echo "== Tests"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest --output-on-failure -j"$jobs")

if [ "${MERO_NO_SANITIZE:-}" = "1" ]; then
    exit 0
fi
sanitize="${MERO_SANITIZE_DIR:-$here/build-asan}"
echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERO_SANITIZE=ON -DMERO_BENCHMARKS=OFF "${launcher[@]}"
cmake --build "$sanitize" -j"$jobs"
# Leaks are reported too (scripts/lsan.supp names the few of system libraries); a finding ends the
# process with an error, which fails its test. The packaging test starts the installed program with
# a library of its own preloaded, ahead of the sanitizer's runtime.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
(cd "$sanitize" && ctest --output-on-failure -j"$jobs")
