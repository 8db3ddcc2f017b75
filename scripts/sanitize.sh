#!/usr/bin/env bash
# Builds everything with a sanitizer into a folder of its own and runs the
# tests there. Not part of the default build or of CI.
#
#   scripts/sanitize.sh [address|thread] [CTEST_REGEX]
#
#   address  AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
#            (build-asan/); every test unless a regex is given
#   thread   ThreadSanitizer (build-tsan/); by default the tests that run
#            several printer sessions or download threads at once
#
# A sanitizer report fails the test it occurs in (halt_on_error), so ctest's
# summary names every test that reported.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-address}
regex=${2:-}
jobs=$(nproc 2>/dev/null || echo 2)

case "$kind" in
  address)
    dir=build-asan
    flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # Qt's own one-time allocations at exit are not ours.
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
    ;;
  thread)
    dir=build-tsan
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    regex=${regex:-Sessions|PacketDownload|Download|Fleet}
    ;;
  *)
    echo "usage: scripts/sanitize.sh [address|thread] [CTEST_REGEX]" >&2
    exit 2
    ;;
esac

./scripts/install-deps.sh
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$dir" -j"$jobs"
export QT_QPA_PLATFORM=offscreen
args=(--test-dir "$dir" --output-on-failure -j"$jobs" --timeout 900)
[ -n "$regex" ] && args+=(-R "$regex")
ctest "${args[@]}"
