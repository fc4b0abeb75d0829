#!/bin/bash
# The bare decoder decodes every picture and every voice of a stream of the
# engine's codecs, at each kind of tile (a point copy at the
# picture's own size, the fast bilinear filter at others), still every one
# when each is painted in a window of the tile's size (offscreen, as the
# clients are without a display), and refuses a stream that is no nut and
# sizes it cannot convert to.
#   bare_decoder_test.sh DECODER
set -euo pipefail
decoder=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/bare-decoder.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
stream="$work/class stream.nut"

# 2 s of 640x480 at 15 frames a second and a 16 kHz tone, coded by ffmpeg
# with the engine's codecs, unpaced (bare_encoder_test.sh feeds it the bare
# encoder's own stream).
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=640x480:rate=15 -f lavfi \
    -i sine=frequency=440:sample_rate=16000 -map 0:v -map 1:a -t 2 -pix_fmt yuv420p -c:v libx264 \
    -preset ultrafast -tune zerolatency -threads 1 -b:v 800k -g 60 -bf 0 -forced-idr 1 -c:a libopus -ac 1 \
    -b:a 24k -application voip -frame_duration 10 -flush_packets 1 -f nut -y "$stream"

packets() {
    ffprobe -v error -select_streams "$1" -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
        "$stream"
}
pictures=$(packets v)
voices=$(packets a)
if [ "$pictures" != 30 ] || [ "$voices" -lt 200 ]; then
    echo "the encoder made $pictures pictures and $voices voices, not 30 and at least 200" >&2
    exit 1
fi

failed=0
for tile in "640 480" "320 240" "212 160" "1280 720"; do
    read -r width height <<<"$tile"
    got=$("$decoder" "$width" "$height" --counts <"$stream")
    if [ "$got" != "pictures $pictures voices $voices" ]; then
        echo "at a ${width}x${height} tile the decoder gave '$got', not pictures $pictures voices $voices" >&2
        failed=1
    fi
done

# Shown, the decoding on its own thread: every picture still decoded, and
# the window painted some (one wake in flight may take several at once).
for tile in "320 240" "212 160"; do
    read -r width height <<<"$tile"
    got=$(env -u DISPLAY QT_QPA_PLATFORM=offscreen "$decoder" "$width" "$height" --counts --show <"$stream")
    painted=${got##* painted }
    if [ "${got% painted *}" != "pictures $pictures voices $voices" ] || ! [ "$painted" -ge 1 ] 2>/dev/null ||
        [ "$painted" -gt "$pictures" ]; then
        echo "shown at a ${width}x${height} tile the decoder gave '$got', not pictures $pictures voices" \
            "$voices painted 1 to $pictures" >&2
        failed=1
    fi
done

# Refusals: each a clear line on stderr and its own exit code.
refuses() {
    local code=$1 input=$2
    shift 2
    local rc=0
    "$decoder" "$@" <"$input" >/dev/null 2>"$work/err" || rc=$?
    if [ "$rc" != "$code" ] || ! grep -q "bare_decoder:\|usage:" "$work/err"; then
        echo "bare_decoder $* gave exit $rc, not $code, with: $(cat "$work/err")" >&2
        failed=1
    fi
}
head -c 4096 /dev/urandom >"$work/noise"
refuses 1 "$work/noise" 320 240
refuses 2 "$stream" 321 240
refuses 2 "$stream" 0 240
refuses 2 "$stream" 320
refuses 2 "$stream" 320 240 --loud
refuses 2 "$stream" 320 --show 240
refuses 2 "$stream" 320 240 --show --show
exit "$failed"
