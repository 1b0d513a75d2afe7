# Shell helpers for watching the real Book on a private X server; sourced by scripts/screenshots.sh
# and the package test. The pixel rules are those of the desktop tests (1920 x 1080 screen).
# shellcheck source=scripts/display.sh
. "$(dirname "${BASH_SOURCE[0]}")/display.sh"

# Saves the whole screen as a PNG file.
take_screenshot() {
    /usr/bin/import -window root "$1" 2>/dev/null
}

# Counts the pixels of a rectangle (x y width height) of a PNG file that are of one kind:
# message_red (the red text of the "Wait" box), title_blue (its blue title), woody (the desk),
# pure_red (the palette's red) or paper (white).
count_pixels() {
    local png=$1 x=$2 y=$3 w=$4 h=$5 kind=$6
    /usr/bin/convert "$png" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 txt:- 2>/dev/null |
        awk -v kind="$kind" -F'[(),]+' '
            NR > 1 {
                r = $3; g = $4; b = $5
                if (kind == "message_red") n += (r > 120 && g < 60 && b < 70)
                else if (kind == "title_blue") n += (b > 150 && r < 90 && g < 90)
                else if (kind == "woody") n += (r > 90 && r > g && g > b)
                else if (kind == "pure_red") n += (r > 200 && g < 60 && b < 60)
                else if (kind == "paper") n += (r > 235 && g > 235 && b > 235)
            }
            END { print n + 0 }'
}

# The loading page: wood over the screen and the metallic "Wait" box with its blue title and red text.
shows_loading_page() {
    [ "$(count_pixels "$1" 20 0 561 451 message_red)" -gt 80 ] &&
        [ "$(count_pixels "$1" 40 0 521 301 title_blue)" -gt 80 ]
}

# Loading is over: the "Wait" message has gone (below the red rule every page has) and the picture
# selection shows, the desk's wood beside the picture.
shows_loading_ended() {
    [ "$(count_pixels "$1" 20 120 400 140 message_red)" -eq 0 ] &&
        [ "$(count_pixels "$1" 190 790 21 21 woody)" -gt 400 ]
}

# Takes screenshots into $2 until the check $1 passes on one (true) or $3 tries have failed.
wait_for_screen() {
    local check=$1 png=$2 tries=${3:-300}
    for _ in $(seq "$tries"); do
        take_screenshot "$png" && "$check" "$png" && return 0
        sleep 0.2
    done
    return 1
}
