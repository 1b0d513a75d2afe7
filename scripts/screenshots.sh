#!/usr/bin/env bash
# Takes the screenshots of the AppStream metadata from the real Book on a private Xvfb and keeps
# them as 1280 x 720 PNG files. Re-run it whenever the pages change, and name every file in the
# <screenshots> of dist/glimmerpen.metainfo.xml.in.
#
#   scripts/screenshots.sh [BOOK [OUT_DIR]]   (default: build/stage/bin/Book and dist/screenshots)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GLIMMERPEN_BUILD_DIR:-$root/build}
book=${1:-$build/stage/bin/Book}
out=${2:-$root/dist/screenshots}
# shellcheck source=scripts/screen.sh
. "$root/scripts/screen.sh"

[ -x "$book" ] || { echo "No Book at $book: build first (scripts/build.sh)" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
book_pid=""
cleanup() {
    [ -n "$book_pid" ] && kill -KILL "$book_pid" 2>/dev/null
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT

# A fresh user: no settings, no coloured pictures, British English.
mkdir -p "$work/home" "$work/run" "$work/tmp"
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CONFIG_DIRS=$work/etc-xdg
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp SDL_AUDIODRIVER=dummy
unset LC_ALL LC_MESSAGES

start_xvfb 1920x1080 || { echo "Xvfb did not start" >&2; exit 1; }

# Loading waits before the picture merge until "go-11" appears in this folder.
mkdir -p "$work/hold"
env LANG=en_GB.UTF-8 ZORVA_TEST_HOLD="11:$work/hold" "$book" &
book_pid=$!

keep() { # keep NAME: the last screenshot, scaled to 1280 x 720
    /usr/bin/convert "$work/screen.png" -resize 1280x720 -strip "$out/$1.png"
    echo "$out/$1.png"
}

# The pointer moves relatively, as the program reads it; it starts in the middle of the screen.
at_x=960 at_y=540
move() {
    xdotool mousemove_relative -- $(($1 - at_x)) $(($2 - at_y))
    at_x=$1 at_y=$2
    sleep 0.15
}
press() { # press X Y: a child's touch, held for a few frames
    move "$1" "$2"
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
    sleep 0.15
}
# Palette button of column $1, row $2.
colour() { press $((1495 + 110 * $1)) $((172 + $2 * 935 / 10)); }
# The colouring page: the palette's red button is there.
shows_colouring_page() {
    [ "$(count_pixels "$1" $((1495 + 110)) 162 21 21 pure_red)" -gt 300 ]
}
# A region's fade has ended: the pixel at (x, y) is no longer paper.
coloured_at() {
    take_screenshot "$work/probe.png"
    [ "$(count_pixels "$work/probe.png" "$1" "$2" 3 3 paper)" -eq 0 ]
}

wait_for_screen shows_loading_page "$work/screen.png" || { echo "The loading page did not show" >&2; exit 1; }
touch "$work/hold/go-11"
wait_for_screen shows_loading_ended "$work/screen.png" || { echo "Loading did not end" >&2; exit 1; }

# The first picture, coloured as a child would: OK, then a colour, then the regions in it.
press 960 997
wait_for_screen shows_colouring_page "$work/screen.png" || { echo "The colouring page did not show" >&2; exit 1; }
colour 0 2; press 396 158                                   # sky
colour 1 4; press 659 1002                                  # grass
colour 0 1; press 290 396; press 791 396                    # upper wings
colour 1 5; press 554 686; press 831 686                    # lower wings
colour 1 2; press 392 390; press 998 389; press 514 789; press 874 789   # big spots
colour 1 0; press 419 516; press 542 505; press 845 505; press 969 517   # small spots
colour 0 5; press 695 340; press 171 828; press 1216 820    # head, flower hearts
colour 2 5; press 695 488; press 695 659                    # body
move 1880 1040
for _ in $(seq 100); do coloured_at 969 517 && break; sleep 0.2; done
sleep 1 # the last fades end
take_screenshot "$work/screen.png"
keep colouring

# The toolbox's exit: the selection page shows the coloured picture.
press 1826 997
wait_for_screen shows_loading_ended "$work/screen.png" || { echo "The selection page did not come back" >&2; exit 1; }
move 1880 1040
sleep 1
take_screenshot "$work/screen.png"
keep selection

kill -TERM "$book_pid"
wait "$book_pid" || true
book_pid=""
