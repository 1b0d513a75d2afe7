#!/usr/bin/env bash
# Builds the Debian package with CPack and prints its path as the last line.
#
#   scripts/package.sh           from the build tree (build/ or $GLIMMERPEN_BUILD_DIR), building
#                                only what the package holds: Book, Set, the resources, the icons
#   scripts/package.sh --clone   the same from a fresh clone of the committed HEAD, built in a
#                                temporary folder; the package is copied to build/package/
#
# The dependencies are computed from the programs' shared libraries (dpkg-shlibdeps).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-} in
"") clone="" ;;
--clone) clone=1 ;;
*) echo "usage: $0 [--clone]" >&2; exit 2 ;;
esac

"$root/scripts/install-packages.sh" >&2

src=$root
build=${GLIMMERPEN_BUILD_DIR:-$root/build}
if [ -n "$clone" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    git clone --quiet "$root" "$work/src"
    src=$work/src
    out=$build/package
    build=$work/build
fi

# A configured tree keeps its configuration; the build re-runs CMake where something changed.
[ -f "$build/CMakeCache.txt" ] || cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >&2
cmake --build "$build" -j"$(nproc)" --target Book Set content_res glimmerpen_icons glimmerpen_docs >&2
log=$build/package/cpack.log
mkdir -p "$build/package"
(cd "$build" && cpack -G DEB) >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$log" | tail -n1)
[ -f "$deb" ] || { cat "$log" >&2; echo "cpack made no package" >&2; exit 1; }
if [ -n "$clone" ]; then
    mkdir -p "$out"
    cp "$deb" "$out/"
    deb=$out/$(basename "$deb")
fi
echo "$deb"
