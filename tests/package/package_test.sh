#!/usr/bin/env bash
# The Debian package on the machine itself: built by scripts/package.sh from the given build tree,
# installed with apt-get, its desktop entry and AppStream metadata validated, lintian run on it,
# `glimmerpen` started from PATH under Xvfb until it shows the loading page; then removed, which
# keeps the settings key that the book made for an account, and purged, after which that key is
# gone and no file of the package is left.
#
#   package_test.sh SOURCE_DIR BUILD_DIR
#
# Exits 77 (skipped) where packages cannot be installed: not root and no passwordless sudo, or
# no private mount namespace (the purge must see test accounts only), or when glimmerpen is
# installed for real; and in a sanitizer build. Whatever happens, a package this test installed is purged on the way out.
set -euo pipefail
src=$1
build=$2
# shellcheck source=scripts/screen.sh
. "$src/scripts/screen.sh"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

if grep -q -- '-fsanitize' "$build/CMakeCache.txt"; then
    skip "a sanitizer build; the package is made from a plain build"
fi
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
else
    skip "installing packages needs root or passwordless sudo"
fi
"${as_root[@]}" unshare -m true 2>/dev/null || skip "no private mount namespace here; the purge would see the real accounts"

work=$(mktemp -d)
chmod 755 "$work"
account=$work/child

# The purge runs Set, which removes Glimmerpen's settings for the machine and every account. Here
# apt-get sees a password database in which every real account's home is /nonexistent and only the
# test account's home is real, and a machine folder of the test's own: no real settings go.
sed -E 's|^([^:]*:[^:]*:[^:]*:[^:]*:[^:]*):[^:]*:|\1:/nonexistent:|' /etc/passwd >"$work/passwd"
echo "glimmerpen-child:x:64999:64999::$account:/usr/sbin/nologin" >>"$work/passwd"
mkdir -p "$account" "$work/root/.config" "$work/etc-xdg"
apt_privately() { # remove|purge
    "${as_root[@]}" env HOME="$work/root" XDG_CONFIG_HOME="$work/root/.config" XDG_CONFIG_DIRS="$work/etc-xdg" \
        DEBIAN_FRONTEND=noninteractive unshare -m sh -c \
        'mount --bind "$1" /etc/passwd && exec apt-get -o DPkg::Lock::Timeout=600 -y -q "$2" glimmerpen' \
        sh "$work/passwd" "$1"
}
status() { dpkg-query -W -f='${db:Status-Status}' glimmerpen 2>/dev/null || true; }
installed() { [ -n "$(status)" ] && [ "$(status)" != not-installed ]; }

# One run at a time on a machine; a run that was killed left a marker, and its package goes first.
exec 9>>/tmp/glimmerpen-package-test.lock
flock 9
marker=/var/tmp/glimmerpen-package-test.installed
if installed; then
    [ -e "$marker" ] || { rm -rf "$work"; skip "glimmerpen is installed on this machine; this test would remove it"; }
    apt_privately purge >/dev/null
fi

book_pid=""
cleanup() {
    [ -n "$book_pid" ] && kill -KILL "$book_pid" 2>/dev/null
    stop_display
    if [ -e "$marker" ]; then
        installed && apt_privately purge >/dev/null 2>&1
        "${as_root[@]}" rm -f "$marker"
    fi
    "${as_root[@]}" rm -rf "$work"
}
trap cleanup EXIT

# --- the package -------------------------------------------------------------------------------
# The suite's own build tree is packaged (in CI it is a fresh clone's); GLIMMERPEN_PACKAGE_CLONE=1
# packages a fresh clone of the committed HEAD instead, at the cost of a second build.
deb=$(GLIMMERPEN_BUILD_DIR=$build "$src/scripts/package.sh" ${GLIMMERPEN_PACKAGE_CLONE:+--clone} | tail -n1)
[ -f "$deb" ] || fail "scripts/package.sh named no package: $deb"
echo "package: $deb"
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2' || fail "the dependencies lack SDL: $(dpkg-deb -f "$deb" Depends)"
# Lintian's errors fail the test; its warnings are for the report.
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
echo "$lintian_out"
if echo "$lintian_out" | grep -q '^E: '; then fail "lintian found errors"; fi

"${as_root[@]}" touch "$marker"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q install "$deb" \
    >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log" >&2; fail "apt-get install"; }
mapfile -t files < <(dpkg-query -L glimmerpen)
[ "${#files[@]}" -gt 10 ] || fail "dpkg lists hardly any files: ${files[*]}"

# --- what a desktop sees -----------------------------------------------------------------------
app=com.kavrindremlas.Glimmerpen
desktop-file-validate "/usr/share/applications/$app.desktop" || fail "desktop entry"
grep -qx 'Categories=Education;Game;KidsGame;' "/usr/share/applications/$app.desktop" || fail "categories"
# Docks match the running window (its X11 class, its Wayland app id) to the entry by this.
grep -qx 'StartupWMClass=glimmerpen' "/usr/share/applications/$app.desktop" || fail "StartupWMClass"
for lang in pl ru; do
    grep -q "^Name\[$lang\]=" "/usr/share/applications/$app.desktop" || fail "no Name[$lang]"
    grep -q "^Comment\[$lang\]=" "/usr/share/applications/$app.desktop" || fail "no Comment[$lang]"
done
appstreamcli validate --no-net "/usr/share/metainfo/$app.metainfo.xml" || fail "AppStream metainfo"
# Every screenshot the metadata names is one the repository keeps.
shots=$(sed -n 's|.*<image[^>]*>.*/screenshots/\([^<]*\)</image>.*|\1|p' "/usr/share/metainfo/$app.metainfo.xml")
[ -n "$shots" ] || fail "the metadata names no screenshot"
for shot in $shots; do
    [ -f "$src/dist/screenshots/$shot" ] || fail "screenshot $shot is not in dist/screenshots/"
done
for size in 16x16 48x48 256x256; do
    [ -f "/usr/share/icons/hicolor/$size/apps/$app.png" ] || fail "no $size icon"
done
[ -f "/usr/share/icons/hicolor/scalable/apps/$app.svg" ] || fail "no scalable icon"
[ "$(command -v glimmerpen)" = /usr/bin/glimmerpen ] || fail "glimmerpen is not on PATH"

# --- the program, started as a user would, for an account of its own ----------------------------
mkdir -p "$work/run" "$work/tmp"
chmod 700 "$work/run"
mkdir -p "$work/hold" # loading waits before the picture merge (nothing here releases it)
start_xvfb 1920x1080 || fail "Xvfb did not start"
(
    cd "$account"
    unset XDG_CONFIG_HOME XDG_CONFIG_DIRS XDG_DOCUMENTS_DIR LC_ALL LC_MESSAGES
    export HOME=$account XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp SDL_AUDIODRIVER=dummy
    exec env LANG=en_GB.UTF-8 ZORVA_TEST_HOLD="11:$work/hold" glimmerpen
) &
book_pid=$!
if ! wait_for_screen shows_loading_page "$work/loading.png"; then
    cp "$work/loading.png" "$build/package-loading.png" 2>/dev/null || true
    fail "the installed program showed no loading page (last screen: $build/package-loading.png)"
fi
cp "$work/loading.png" "$build/package-loading.png"
kill -TERM "$book_pid"
wait "$book_pid" || fail "glimmerpen ended with $? after a termination signal"
book_pid=""
key="$account/.config/Kavrin-Dremlas Vostrik/Glimmerpen/1.0"
[ -d "$key" ] || fail "the book made no settings key for the account"

# --- remove, then purge -------------------------------------------------------------------------
apt_privately remove >"$work/apt-remove.log" 2>&1 || { cat "$work/apt-remove.log" >&2; fail "apt-get remove"; }
[ "$(status)" = config-files ] || fail "after a removal glimmerpen is $(status)"
[ ! -e /usr/lib/glimmerpen ] || fail "the removal left /usr/lib/glimmerpen"
[ -d "$key" ] || fail "the removal took the account's settings; only a purge may"
apt_privately purge >"$work/apt-purge.log" 2>&1 || { cat "$work/apt-purge.log" >&2; fail "apt-get purge"; }
! grep -q "settings could not be removed" "$work/apt-purge.log" || fail "$(cat "$work/apt-purge.log")"
! installed || fail "glimmerpen is still installed after the purge"
"${as_root[@]}" rm -f "$marker"

[ ! -e "$account/.config/Kavrin-Dremlas Vostrik" ] || fail "the account's settings key survived the purge"
[ -d "$account/.config" ] || fail "the purge removed the account's whole settings folder"
for gone in /usr/lib/glimmerpen /var/lib/glimmerpen /usr/share/doc/glimmerpen; do
    [ ! -e "$gone" ] || fail "$gone is left after the purge"
done
! compgen -G "/var/lib/dpkg/info/glimmerpen.*" >/dev/null || fail "dpkg still keeps glimmerpen's scripts"
for f in "${files[@]}"; do
    if [ -d "$f" ] && [ ! -L "$f" ]; then
        # A folder may stay only while it holds something else or another package owns it.
        if [ -z "$(ls -A "$f")" ] && ! dpkg-query -S "$f" >/dev/null 2>&1; then fail "empty folder $f is left"; fi
    elif [ -e "$f" ] || [ -L "$f" ]; then
        fail "$f is left after the purge"
    fi
done
echo "installed, ran, removed and purged without a trace"
