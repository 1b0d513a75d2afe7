#!/usr/bin/env bash
# Sanitizer runs: builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan and
# runs every test, then with ThreadSanitizer into build-tsan and runs the tests that exercise
# threads (pool, events, searcher and loading, audio, render thread, pages, book window, printing).
#   scripts/sanitize.sh            both
#   scripts/sanitize.sh asan|tsan  one of them; further arguments go to ctest (e.g. -R Loading)
# Known leaks and races inside system libraries are listed in scripts/sanitizers/*.supp, each with
# the reason; a finding in our own code fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
supp="$root/scripts/sanitizers"
"$root/scripts/install-packages.sh"

which=all
if [ $# -gt 0 ] && { [ "$1" = asan ] || [ "$1" = tsan ]; }; then which=$1; shift; fi

# The tests that run more than one thread of ours.
threaded='^(ThreadPool|Thread|Channels|TimeLerp|OuterFrame|FailureReport|LoadingTest|PageSet|ProfileTest|ProfileSave|MixerTest|EngineTest|MusicTest|BookSound|BookWithoutSound|BookWindow|SceneRender|Pointer|TemporaryFolder|Gamepad|CoverWindows|SatelliteFailures|CoveredDisplays|BookGamepad|PrintTask|Snapshot|BookPrinting|BookChild|BookSettings)\.'

# GCC 12 warns maybe-uninitialized inside <regex> once sanitizers change its inlining, and
# atomic_thread_fence under ThreadSanitizer: neither is about our code.
# ccache, when the machine has it, keeps the three builds' objects apart and quick to rebuild.
launcher=$(command -v ccache || true)
build() {
  local dir=$1 flags=$2
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER-$launcher}" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER-$launcher}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags -Wno-error=maybe-uninitialized" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

. "$root/scripts/display.sh"
start_display

status=0
if [ "$which" != tsan ]; then
  # Our fault guard handles SIGSEGV and friends itself; leaks are checked at exit, and those in
  # system libraries are listed as suppressed. The build runs our tools too.
  # Libraries stay loaded (keep_modules.c): leaks are then named by their library, and memory
  # that an unloaded driver's globals held is not reported. verify_asan_link_order lets that
  # small library come first.
  mkdir -p "$root/build-asan"
  cc -shared -fPIC -O2 -o "$root/build-asan/libkeep_modules.so" "$supp/keep_modules.c"
  export ASAN_OPTIONS="verify_asan_link_order=0:allow_user_segv_handler=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
  build "$root/build-asan" "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  (cd "$root/build-asan" && LD_PRELOAD="$root/build-asan/libkeep_modules.so" \
    ctest --output-on-failure -j"$(nproc)" --timeout 1800 "$@") || status=1
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
fi
if [ "$which" != asan ]; then
  # The content builder the build runs is not among the threaded tests (it renders SVG sources on
  # several threads inside librsvg, pango and cairo): nothing is reported while building.
  TSAN_OPTIONS="report_bugs=0" build "$root/build-tsan" "-fsanitize=thread -fno-omit-frame-pointer -Wno-error=tsan"
  export TSAN_OPTIONS="suppressions=$supp/tsan.supp:print_suppressions=1:second_deadlock_stack=1:history_size=4"
  (cd "$root/build-tsan" && ctest --output-on-failure -j"$(nproc)" --timeout 3600 -R "$threaded" "$@") || status=1
  unset TSAN_OPTIONS
fi
exit $status
