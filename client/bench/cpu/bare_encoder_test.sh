#!/bin/bash
# The bare encoder codes as a client's engine does: 2 s give the camera's 30
# pictures and the microphone's 200 voices at their pace, on two threads,
# with x264 set as the engine sets it and 10 ms mono Opus frames near
# 24 kbit/s; the bare decoder gets every picture and voice of its stream,
# also when the preview is painted in a window (offscreen) by a GUI thread
# apart from the pictures' thread; bad arguments and frames files are
# refused with a clear line.
#   bare_encoder_test.sh ENCODER DECODER
set -euo pipefail
encoder=$1
decoder=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/bare-encoder.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/Über Uns"
frames="$work/Über Uns/camera frames.yuv"
stream="$work/Über Uns/class stream.nut"
failed=0
fail() {
    echo "$*" >&2
    failed=1
}

# Three 640x480 I420 pictures, as the benches' frames file holds them.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=640x480:rate=15 -frames:v 3 \
    -pix_fmt yuv420p -f rawvideo -y "$frames"

# 2 s with the own tile smaller than the picture and of a width off the
# converter's block, through a pipe whose first bytes show the threads at work.
mkfifo "$work/out"
started=$(date +%s%N)
"$encoder" "$frames" 2 221 166 >"$work/out" &
pid=$!
exec 3<"$work/out"
head -c 2048 <&3 >"$work/first"
threads=$(ls "/proc/$pid/task" | wc -l)
cat <&3 >"$work/rest"
exec 3<&-
wait "$pid" || fail "the encoder ended with exit $?"
elapsed=$((($(date +%s%N) - started) / 1000000))
cat "$work/first" "$work/rest" >"$stream"
[ "$threads" = 2 ] || fail "the encoder ran $threads threads, not the engine's 2 (pictures and sound)"
# Paced: 2 s of pictures take 2 s, not what the codecs could do flat out.
if [ "$elapsed" -lt 1900 ] || [ "$elapsed" -gt 20000 ]; then
    fail "2 s of stream took $elapsed ms"
fi

probe() {
    ffprobe -v error -select_streams "$1" -show_entries "$2" -of csv=p=0 "$stream"
}
count() {
    ffprobe -v error -select_streams "$1" -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
        "$stream"
}
pictures=$(count v)
voices=$(count a)
[ "$pictures" = 30 ] || fail "2 s gave $pictures pictures, not 30 at 15 a second"
[ "$voices" = 200 ] || fail "2 s gave $voices voices, not 200 of 10 ms"

video=$(probe v stream=codec_name,profile,width,height,has_b_frames)
[ "$video" = "h264,Constrained Baseline,640,480,0" ] || fail "the pictures are coded as '$video'"
# x264 names its settings in the stream: the engine's one thread, rate,
# key frame interval, no B frames and no look-ahead.
settings=$(grep -a -o "options: [^[:cntrl:]]*" "$stream" | sed -n 1p)
for want in threads=1 lookahead_threads=1 sliced_threads=0 bframes=0 keyint=60 bitrate=800 rc=abr; do
    [[ " $settings " == *" $want "* ]] || fail "x264 was not set $want: $settings"
done
first=$(probe v packet=flags | sed -n 1p)
[[ "$first" == K* ]] || fail "the first picture is no key frame ($first)"

voice=$(probe a stream=codec_name,channels)
[ "$voice" = "opus,1" ] || fail "the voices are coded as '$voice'"
# Each voice one 10 ms mono frame: its table of contents' configuration
# one of the 10 ms ones (SILK 0, 4, 8; hybrid 12, 14; CELT 18, 22, 26,
# 30), one frame, not stereo; their rate the engine's 24 kbit/s, loosely
# (variable).
bytes=$(probe a packet=size | awk '{ sum += $1 } END { print sum }')
kbps=$((bytes * 8 / 2000))
if [ "$kbps" -lt 12 ] || [ "$kbps" -gt 36 ]; then
    fail "the voices came to $kbps kbit/s, not near 24"
fi
tocs=$(ffprobe -v error -select_streams a -show_entries packet=data -show_data -of compact "$stream" |
    grep -o 'data=\\n00000000: [0-9a-f][0-9a-f]' | grep -o '[0-9a-f][0-9a-f]$' | sort -u)
[ -n "$tocs" ] || fail "no voice's table of contents was read"
for toc in $tocs; do
    config=$((0x$toc >> 3))
    frame_count=$((0x$toc & 3))
    stereo=$(((0x$toc >> 2) & 1))
    case $config in
    0 | 4 | 8 | 12 | 14 | 18 | 22 | 26 | 30) ;;
    *) config=bad ;;
    esac
    [ "$config" != bad ] && [ "$frame_count" = 0 ] && [ "$stereo" = 0 ] ||
        fail "a voice's table of contents $toc is no one 10 ms mono frame"
done

for tile in "220 166" "640 480"; do
    read -r width height <<<"$tile"
    got=$("$decoder" "$width" "$height" --counts <"$stream")
    [ "$got" = "pictures 30 voices 200" ] || fail "the bare decoder at ${width}x${height} gave '$got'"
done

# Shown: the pictures on their own named thread beside the GUI thread, and
# still all 30 pictures and 200 voices in 2 s.
mkfifo "$work/shown"
env -u DISPLAY QT_QPA_PLATFORM=offscreen "$encoder" "$frames" 2 221 166 --show >"$work/shown" &
pid=$!
exec 3<"$work/shown"
head -c 2048 <&3 >"$work/first"
names=$(cat "/proc/$pid/task/"*/comm | sort | tr '\n' ' ')
cat <&3 >"$work/rest"
exec 3<&-
wait "$pid" || fail "the shown encoder ended with exit $?"
cat "$work/first" "$work/rest" >"$work/shown.nut"
[[ " $names" == *" bare_enc_sound "* && " $names" == *" bare_enc_video "* && " $names" == *" bare_encoder "* ]] ||
    fail "the shown encoder ran the threads $names, not its GUI, pictures' and sound's"
got=$("$decoder" 640 480 --counts <"$work/shown.nut")
[ "$got" = "pictures 30 voices 200" ] || fail "the shown encoder's stream gave '$got'"

# Refusals: a clear line on stderr and the exit code.
refuses() {
    local code=$1
    shift
    local rc=0
    "$encoder" "$@" >/dev/null 2>"$work/err" || rc=$?
    if [ "$rc" != "$code" ] || ! grep -q "^bare_encoder: \|^usage: bare_encoder" "$work/err"; then
        fail "bare_encoder $* gave exit $rc, not $code, with: $(cat "$work/err")"
    fi
}
head -c 1000 /dev/zero >"$work/Über Uns/short.yuv"
refuses 1 "$work/Über Uns/no such file.yuv" 1
refuses 1 "$work/Über Uns/short.yuv" 1
refuses 1 "$work/Über Uns" 1
if [ "$(id -u)" != 0 ]; then
    cp "$frames" "$work/locked.yuv"
    chmod 000 "$work/locked.yuv"
    refuses 1 "$work/locked.yuv" 1
fi
refuses 2
refuses 2 "$frames"
refuses 2 "$frames" 0
refuses 2 "$frames" 2s
refuses 2 "$frames" 2 320
refuses 2 "$frames" 2 -2 240
refuses 2 "$frames" 2 320 240 --loud
refuses 2 "$frames" 2 --show
exit "$failed"
