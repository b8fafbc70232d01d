#!/bin/sh
# Makes short test clips of every kind the media engine plays, into the folder given.
# Video: 2 s of a test pattern at 320x240; audio: a 2 s tone. Quiet unless something fails.
set -eu
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
V="-f lavfi -i testsrc=size=320x240:rate=25:duration=2"
A="-f lavfi -i sine=frequency=440:duration=2:sample_rate=44100"

ff $V $A -c:v mpeg1video -b:v 800k -c:a mp2 -b:a 128k -f mpeg clip.mpg
cp clip.mpg clip.dat
# Video CD and Super Video CD tracks of 6 s, for seeking: the time is burnt into the picture.
T="-f lavfi -i testsrc=size=352x288:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6:sample_rate=44100"
ff $T -target pal-vcd vcd.dat
ff $T -target pal-svcd svcd.mpg
ff $V $A -c:v mpeg2video -b:v 1500k -c:a mp2 -f vob clip-mpeg2.mpg
ff $V -c:v mpeg2video -f mpeg2video clip.m2v
ff $V $A -c:v mpeg4 -c:a libmp3lame clip.avi
ff $V $A -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac clip.mp4
ff $V $A -c:v wmv2 -c:a wmav2 -f asf clip.wmv
ff $A -c:a wmav2 -f asf clip.wma
ff $A -c:a pcm_s16le clip.wav
ff $A -c:a libmp3lame clip.mp3
ff $A -c:a mp2 clip.mp2
ff $A -c:a libvorbis clip.ogg
ff $A -c:a pcm_s16be -f au clip.au
ff $A -c:a pcm_s16be -f aiff clip.aiff
# A two-second General MIDI file: one note held for four beats at 120 bpm.
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\015\000\220\074\100\217\000\200\074\100\000\377\057\000' > clip.mid
# Two colour fields (left 220,40,40; right 40,70,210), converted to YUV with the matrix and
# range their stream says: HD in BT.709, SD in BT.601, Motion JPEG in full range.
fields() {
    echo "color=c=0xDC2828:s=$1:r=25:d=1,format=rgb24[a];color=c=0x2846D2:s=$1:r=25:d=1,format=rgb24[b];[a][b]hstack,scale=out_color_matrix=$2:out_range=$3,format=$4"
}
ff -filter_complex "$(fields 640x720 bt709 tv yuv420p)" -c:v libx264 -preset ultrafast -qp 10 \
    -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv colours-709.mp4
ff -filter_complex "$(fields 360x576 bt601 tv yuv420p)" -c:v mpeg2video -q:v 2 \
    -colorspace bt470bg -color_primaries bt470bg -color_trc gamma28 -color_range tv colours-601.mpg
ff -filter_complex "$(fields 160x240 bt601 pc yuvj420p)" -c:v mjpeg -q:v 2 colours-full.avi
# Pictures larger or faster than 1080p at 30 frames a second, half a second each.
ff -f lavfi -i testsrc=size=1920x1080:rate=60:duration=0.5 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p fast-1080p60.mp4
ff -f lavfi -i testsrc=size=2560x1440:rate=25:duration=0.5 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p large-1440p.mp4
# Still pictures.
for kind in bmp jpg gif png; do
    ff -f lavfi -i testsrc=size=200x150:rate=1:duration=1 -frames:v 1 still.$kind
done
ff -f lavfi -i testsrc=size=200x150:rate=1:duration=1 -frames:v 1 -c:v targa -rle 1 still-rle.tga
ff -f lavfi -i testsrc=size=200x150:rate=1:duration=1 -frames:v 1 -c:v targa -rle 0 still.tga
# Damaged and empty files.
: > empty.mp3
head -c 3000 clip.mpg > cut.mpg
# An AVI whose header is all that is right: the rest is damage.
{ printf 'RIFF\010\004\000\000AVI '; head -c 1024 /dev/zero | tr '\000' '\245'; } > garbage.avi
