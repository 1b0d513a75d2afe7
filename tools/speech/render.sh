#!/usr/bin/env bash
# Renders the spoken clips of content/speech/<language>/ from the texts beside them, with each
# language's voice, as small Opus files that are committed with their texts. The build only packs
# these files and needs no speech engine; it refuses a clip that no longer says what its text says.
#
#   tools/speech/render.sh                      # every clip whose text changed, or that is missing
#   tools/speech/render.sh --all                # every clip
#   tools/speech/render.sh en-GB help_art ...   # these clips of one language, changed or not
#
# Needs the Debian packages rhvoice, rhvoice-english, rhvoice-russian (in the non-free section:
# add "non-free" to the Components of the Debian source in /etc/apt/sources.list.d/ and run
# apt-get update), espeak-ng, sox and opus-tools. See README.md beside this script.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
speech=$root/content/speech
languages=(en en-GB pl ru)

# Each language's voice. The RHVoice voices are far clearer than espeak-ng; Debian has no freely
# licensed Polish voice but espeak-ng's. Slower than the voices' own pace for small children.
engine_of() { case $1 in pl) echo espeak-ng ;; *) echo rhvoice ;; esac; }
voice_of() { case $1 in en) echo slt ;; en-GB) echo alan ;; ru) echo elena ;; pl) echo pl+f3 ;; esac; }
credit_of() { case $1 in en) echo "RHVoice Slt" ;; en-GB) echo "RHVoice Alan" ;; ru) echo "RHVoice Elena" ;; pl) echo "eSpeak NG pl+f3" ;; esac; }
licence_of() { case $1 in pl) echo "GPL-3.0-or-later" ;; *) echo "LGPL-2.1-or-later" ;; esac; }
rhvoice_rate=80    # percent of the voice's own rate
espeak_wpm=120     # words a minute
espeak_pitch=55
espeak_word_gap=3  # in 10 ms
sentence_pause=0.45 # seconds between the lines of a text
rate=24000          # every clip: mono, this many samples a second
bitrate=20          # kbit/s, Opus

missing=()
command -v RHVoice-test >/dev/null || missing+=("rhvoice rhvoice-english rhvoice-russian (non-free)")
command -v espeak-ng >/dev/null || missing+=(espeak-ng)
command -v sox >/dev/null || missing+=(sox)
command -v opusenc >/dev/null && command -v opusinfo >/dev/null || missing+=(opus-tools)
if ((${#missing[@]})); then
    echo "render.sh: install first: ${missing[*]}" >&2
    exit 1
fi
for l in en en-GB ru; do
    if [[ ! -d /usr/share/RHVoice/voices/$(voice_of "$l") ]]; then
        echo "render.sh: the RHVoice voice $(voice_of "$l") is missing (packages rhvoice-english, rhvoice-russian)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The text as it is spoken: its lines without surrounding blanks, empty lines dropped.
spoken_text() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$1"; }

# What a clip says, as its COMMENT tag records it.
clip_text() {
    opusinfo "$1" 2>/dev/null | awk '
        /^\t[A-Za-z_]+=/ { on = ($0 ~ /^\tCOMMENT=/); if (on) { sub(/^\tCOMMENT=/, ""); print }; next }
        /^Opus stream/ { on = 0 }
        on { print }'
}

# One line of text to a mono WAV at $rate, its leading and trailing silence cut.
say_line() {
    local language=$1 line=$2 out=$3 raw=$work/raw.wav
    case $(engine_of "$language") in
    rhvoice) printf '%s\n' "$line" | RHVoice-test -p "$(voice_of "$language")" -r "$rhvoice_rate" -R "$rate" -o "$raw" ;;
    espeak-ng) espeak-ng -v "$(voice_of "$language")" -s "$espeak_wpm" -p "$espeak_pitch" -g "$espeak_word_gap" -w "$raw" -- "$line" ;;
    esac
    # No dither: the same text gives the same samples.
    sox -D "$raw" -r "$rate" -c 1 -b 16 "$out" silence 1 0.01 -55d reverse silence 1 0.01 -55d reverse
}

render() {
    local language=$1 name=$2
    local text=$speech/$language/$name.txt clip=$speech/$language/$name.opus
    [[ -f $text ]] || { echo "render.sh: $text does not exist" >&2; exit 1; }
    local parts=() n=0 line
    sox -D -n -r "$rate" -c 1 -b 16 "$work/pause.wav" trim 0 "$sentence_pause"
    while IFS= read -r line; do
        ((n > 0)) && parts+=("$work/pause.wav")
        say_line "$language" "$line" "$work/line$n.wav"
        parts+=("$work/line$n.wav")
        n=$((n + 1))
    done < <(spoken_text "$text")
    ((n > 0)) || { echo "render.sh: $text is empty" >&2; exit 1; }
    sox -D "${parts[@]}" "$work/clip.wav"
    # A fixed stream serial number: the same text and voice give the same bytes.
    opusenc --quiet --serial 1 --bitrate "$bitrate" \
        --comment "COMMENT=$(spoken_text "$text")" --artist "$(credit_of "$language")" \
        --comment "LICENSE=$(licence_of "$language")" "$work/clip.wav" "$clip"
    printf '%-6s %-28s %6.2f s %6d bytes\n' "$language" "$name" \
        "$(sox "$work/clip.wav" -n stat 2>&1 | awk '/^Length/ { print $3 }')" "$(stat -c %s "$clip")"
}

if [[ $# -ge 1 && $1 != --all ]]; then
    language=$1
    shift
    [[ " ${languages[*]} " == *" $language "* ]] || { echo "render.sh: no language $language" >&2; exit 1; }
    (($#)) || { echo "render.sh: name the clips of $language to render" >&2; exit 1; }
    for name in "$@"; do render "$language" "$name"; done
    exit 0
fi

for language in "${languages[@]}"; do
    for text in "$speech/$language"/*.txt; do
        name=$(basename "$text" .txt)
        clip=$speech/$language/$name.opus
        if [[ ${1:-} == --all || ! -f $clip || "$(clip_text "$clip")" != "$(spoken_text "$text")" ]]; then
            render "$language" "$name"
        fi
    done
    # A clip without its text would be packed all the same: it goes.
    for clip in "$speech/$language"/*.opus; do
        [[ -f ${clip%.opus}.txt ]] || { echo "removing $clip: it has no text"; rm -f "$clip"; }
    done
done
