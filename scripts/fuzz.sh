#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the address and undefined-behaviour sanitizers in
# build-fuzz/, seeds their corpora from the built resources (build/stage/Res, built first when a
# fresh clone has none; GLIMMERPEN_FUZZ_RES names others) and the committed seeds in fuzz/corpus/,
# then runs each target for SECONDS (default 600), one after the other, at the lowest priority.
# Findings stop the run with a non-zero exit and leave a crash-* file in fuzz/out/<target>/; the
# last lines of each run give its executions and peak memory.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     targets: container xml database profile dds mesh
#                                             sound music settings (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
targets=("$@")
"$root/scripts/install-packages.sh"
[ ${#targets[@]} -gt 0 ] || targets=(container xml database profile dds mesh sound music settings)
build=${GLIMMERPEN_FUZZ_DIR:-$root/build-fuzz}
res=${GLIMMERPEN_FUZZ_RES:-$root/build/stage/Res}
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
# Leaks that system libraries keep are listed, with their reasons, beside the sanitizer runs'.
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DGLIMMERPEN_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" --target fuzz_seeds "${targets[@]/#/fuzz_}" -j2
# A fresh clone has no resources yet: the normal build makes them (the content builder alone).
if [ ! -d "$res" ] && [ -z "${GLIMMERPEN_FUZZ_RES:-}" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build" --target content_res -j2
fi
# Seeds of this run only, so two runs side by side do not share them.
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
if [ -d "$res" ]; then
  "$build/fuzz/fuzz_seeds" "$res" "$seeds"
else
  echo "no resources at $res: only the committed seeds are used"
fi
for target in "${targets[@]}"; do
  out="$root/fuzz/out/$target"
  mkdir -p "$out" "$seeds/$target"
  corpus=("$out" "$seeds/$target")
  [ -d "$root/fuzz/corpus/$target" ] && corpus+=("$root/fuzz/corpus/$target")
  echo "== fuzz_$target for ${seconds}s"
  # Only the new corpus folder (the first) is written to.
  (cd "$out" && nice -n 19 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "${corpus[@]}" 2>&1 | tail -n 15)
done
