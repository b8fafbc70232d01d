#!/bin/sh
# Makes the DVD-Video test discs as folders: make-dvd.sh DVDART OUTDIR
#   DVDART  the marvolin_dvdart program (draws the menu and subtitle pictures)
#   OUTDIR  receives main/, nofp/, region2/, nomenu/, carried/, sync/, syncpal/, stills/,
#           forced/ and captions/, each
#           with a VIDEO_TS folder, and work/
#
# main (PAL 720x576, 25 frames/s, MPEG-2, every region):
#   first play          jumps to the VMG menu
#   VMG menu            infinite still, buttons (x1 and y1 exclusive):
#                         1 "Title 1"   100,180 - 320,240  -> title 1
#                         2 "Title 2"   400,180 - 620,240  -> title 2
#                         3 "Chapters"  250,320 - 470,380  -> titleset 1 root menu
#   titleset 1 (4:3)
#     root menu         infinite still, buttons 1-3 "Ch 1".."Ch 3" at y 200-260, x 60-240,
#                       270-450, 480-660 -> title 1 chapter n; 4 "Back" 250,340 - 470,400 -> VMG menu
#     title 1           12 s, chapters at 0, 4 and 8 s
#                       audio 0: AC-3 stereo, English, 440 Hz; audio 1: MPEG-1 layer II stereo,
#                       French, 660 Hz; subpictures 0 English and 1 French ("EN n"/"FR n" from
#                       0.5 s to 3.5 s of chapter n)
#   titleset 2 (16:9)
#     title 2           6 s, chapters at 0 and 3 s; audio 0: LPCM 48 kHz 16 bit stereo, German,
#                       550 Hz; no subpictures
#   Both titles return to the VMG menu at their end.
# nofp:     main without a first-play program chain.
# region2:  main authored for region 2 only.
# nomenu (NTSC 720x480, 29.97 frames/s, no menus at all):
#   first play          jumps to title 1
#     title 1           8 s, chapters at 0 and 4 s; audio 0: AC-3 stereo, English, 440 Hz;
#                       audio 1: MPEG-1 layer II stereo, Spanish, 660 Hz; its end exits (the
#                       disc's program stops)
# carried (PAL, no menus): one titleset whose two titles carry different audio formats; the set
#   lists AC-3 as its audio stream 0 and MPEG-1 layer II as stream 1, and both program chains
#   carry stream 1 under number 0 (in the program stream: 0xC0, not 0xC1):
#     title 1           6 s, audio: MPEG-1 layer II stereo, 880 Hz (the AC-3 stream 0 its
#                       chain lists is not there); then title 2
#     title 2           2 s, audio: AC-3 stereo, 330 Hz; its end exits
# sync (NTSC, the lip-sync disc): a black picture that flashes white while the sound beeps, at the
#   same irregular moments (0.7 to 1.4 s apart, each starting on a frame, 0.1 s long; the frame
#   numbers are in work/sync-ntsc.flashes):
#   first play          jumps to title 1
#   titleset 1 root menu  infinite still, one button "Resume" 250,200 - 470,260 -> resume
#     title 1           60 s, chapters at 0, 3, 6 and 9 s; audio 0: AC-3 stereo, 1 kHz beeps;
#                       audio 1: LPCM 48 kHz 16 bit stereo, 1.5 kHz beeps; its end exits
# syncpal (PAL, no menus): title 1, 6 s, chapters at 0 and 3 s, flashes and beeps as above with
#   MPEG-1 layer II sound; its end exits.
# stills (PAL, timed stills; each picture a colour of its own, 440 Hz AC-3 with each):
#   first play          jumps to title 1
#     title 1           cells of 2 s (red), 1 s (green) held 3 s and 2 s (yellow); then the
#                       VMG menu
#   VMG menu            a 1 s picture (dark blue) without buttons held 5 s, then title 2
#     title 2           1 s (magenta); its end exits
# forced (PAL, no menus; the titleset declares two subpicture streams, English and Spanish):
#     title 1           4 s; subpicture 0 is forced ("FORCED 1" from 0.5 s to 3.5 s, shown
#                       with subtitles off), subpicture 1 is not ("NORMAL 1", the same time);
#                       then title 2
#     title 2           6 s; its program chain carries no subpicture stream; its end exits
# captions (NTSC, no menus): title 1, 6 s of plain dark blue with 440 Hz AC-3; line 21 captions
#   (channel 1, pop-on) in the picture's user data as discs carry them: "CAPTION ONE" on the
#   bottom row from 1 s (GOP 2) to 4 s (GOP 8); its end exits.
# Each sync title's program stream stays in work/ as sync-ntsc.mpg and sync-pal.mpg, for the same
# measurement on a file.
set -eu
export VIDEO_FORMAT=PAL

art=$1
out=$2
case $art in /*) ;; *) art=$(pwd)/$art ;; esac
for tool in ffmpeg mplex spumux dvdauthor; do
    command -v "$tool" >/dev/null 2>&1 || { echo "make-dvd.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$out/work
rm -rf "$work" "$out/main" "$out/nofp" "$out/region2" "$out/nomenu" "$out/carried" "$out/sync" \
    "$out/syncpal" "$out/stills" "$out/forced" "$out/captions"
mkdir -p "$work"
cd "$work"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# quiet TOOL ARGS...: runs a chatty tool with its messages in work/TOOL.log, shown on failure
quiet() {
    "$@" 2>>"$work/$1.log" || { cat "$work/$1.log" >&2; exit 1; }
}
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# Buttons as "x0,y0,x1,y1".
V1=100,180,320,240
V2=400,180,620,240
V3=250,320,470,380
S1=60,200,240,260
S2=270,200,450,260
S3=480,200,660,260
S4=250,340,470,400

# button NAME RECT: one spumux button line
button() {
    IFS=, read -r x0 y0 x1 y1 <<EOF
$2
EOF
    printf '      <button name="%s" x0="%s" y0="%s" x1="%s" y1="%s"/>\n' "$1" "$x0" "$y0" "$x1" "$y1"
}

# menu NAME [ntsc]: NAME.png plus NAME-hl.png/NAME-sel.png exist; makes NAME.mpg (1 s still,
# silent AC-3, highlight subpicture) from NAME-buttons.xml
menu() {
    if [ "${2:-pal}" = ntsc ]; then target=ntsc-dvd rate=30000/1001; else target=pal-dvd rate=25; fi
    ff -loop 1 -framerate $rate -i "$1.png" -t 1 -target $target -aspect 4:3 -b:v 2000k -an \
        -f mpeg2video "$1.m2v"
    ff -f lavfi -i anullsrc=r=48000:cl=stereo -t 1 -c:a ac3 -b:a 128k -f ac3 "$1.ac3"
    quiet mplex -v 0 -f 8 -o "$1-plain.mpg" "$1.m2v" "$1.ac3"
    quiet spumux -v 0 "$1-buttons.xml" <"$1-plain.mpg" >"$1.mpg"
}

# menu_buttons NAME name=RECT...: NAME-buttons.xml, the highlight subpicture of a menu
# (SPU_FORMAT: PAL unless set)
menu_buttons() {
    name=$1
    shift
    {
        echo "<subpictures format=\"${SPU_FORMAT:-PAL}\">"
        echo '  <stream>'
        echo "    <spu start=\"00:00:00.00\" force=\"yes\" highlight=\"$name-hl.png\" select=\"$name-sel.png\">"
        for b in "$@"; do
            button "${b%%=*}" "${b#*=}"
        done
        echo '    </spu>'
        echo '  </stream>'
        echo '</subpictures>'
    } >"$name-buttons.xml"
}

"$art" menu vmgm.png "Test disc" "$V1,Title 1" "$V2,Title 2" "$V3,Chapters"
"$art" buttons vmgm-hl.png "#ffe000" "$V1" "$V2" "$V3"
"$art" buttons vmgm-sel.png "#ff3020" "$V1" "$V2" "$V3"
menu_buttons vmgm title1=$V1 title2=$V2 chapters=$V3
menu vmgm

"$art" menu vtsm.png "Title 1 chapters" "$S1,Ch 1" "$S2,Ch 2" "$S3,Ch 3" "$S4,Back"
"$art" buttons vtsm-hl.png "#ffe000" "$S1" "$S2" "$S3" "$S4"
"$art" buttons vtsm-sel.png "#ff3020" "$S1" "$S2" "$S3" "$S4"
menu_buttons vtsm ch1=$S1 ch2=$S2 ch3=$S3 back=$S4
menu vtsm

# Title video: a test pattern with the title, chapter and time written on every frame.
# Closed GOPs with a key frame at every chapter start, so that chapters begin exactly there.
# The streams are multiplexed by mplex, which starts them together (the chapter times then
# land on the forced key frames).
title_video() { # NAME SOURCE SECONDS CHAPTER_SECONDS ASPECT KEYFRAMES [SYSTEM]
    system=${7:-pal}
    if [ "$system" = ntsc ]; then size=720x480 rate=30000/1001 gop=15; else size=720x576 rate=25 gop=12; fi
    ff -f lavfi -i "$2=size=$size:rate=$rate:duration=$3" \
        -vf "drawtext=fontfile=$font:fontsize=48:fontcolor=white:box=1:boxcolor=black:x=(w-tw)/2:y=50:text='$1 C%{eif\:floor(t/$4)+1\:d} %{pts\:hms}'" \
        -target "$system-dvd" -aspect "$5" -b:v 2500k -maxrate 6000k -force_key_frames "$6" \
        -flags +cgop -g $gop -sc_threshold 1000000000 -an -f mpeg2video "$1.m2v"
}
tone() { # SECONDS HZ
    echo "sine=frequency=$2:sample_rate=48000:duration=$1,aformat=channel_layouts=stereo"
}

title_video T1 testsrc 12 4 4:3 0,4,8
ff -f lavfi -i "$(tone 12 440)" -c:a ac3 -b:a 192k -f ac3 t1-en.ac3
ff -f lavfi -i "$(tone 12 660)" -c:a mp2 -b:a 192k -f mp2 t1-fr.mp2
quiet mplex -v 0 -f 8 -o t1-plain.mpg T1.m2v t1-en.ac3 t1-fr.mp2
for lang in EN FR; do
    {
        echo '<subpictures format="PAL"><stream>'
        for n in 1 2 3; do
            "$art" caption "sub-$lang-$n.png" "$lang $n"
            s=$(((n - 1) * 4))
            echo "  <spu start=\"00:00:0$s.50\" end=\"00:00:0$((s + 3)).50\" image=\"sub-$lang-$n.png\"/>"
        done
        echo '</stream></subpictures>'
    } >"sub-$lang.xml"
done
quiet spumux -v 0 -s 0 sub-EN.xml <t1-plain.mpg >t1-s0.mpg
quiet spumux -v 0 -s 1 sub-FR.xml <t1-s0.mpg >t1.mpg

title_video T2 testsrc2 6 3 16:9 0,3
# mplex takes LPCM as raw big-endian samples in a file named *.lpcm.
ff -f lavfi -i "$(tone 6 550)" -c:a pcm_s16be -f s16be t2-de.lpcm
quiet mplex -v 0 -f 8 -L 48000:2:16 -o t2.mpg T2.m2v t2-de.lpcm

cat >disc.xml <<'EOF'
<dvdauthor format="pal">
  <vmgm>
    <fpc>jump menu 1;</fpc>
    <menus>
      <video format="pal" aspect="4:3"/>
      <pgc entry="title">
        <vob file="vmgm.mpg" pause="inf"/>
        <button name="title1">jump title 1;</button>
        <button name="title2">jump title 2;</button>
        <button name="chapters">jump titleset 1 menu;</button>
      </pgc>
    </menus>
  </vmgm>
  <titleset>
    <menus>
      <video format="pal" aspect="4:3"/>
      <pgc entry="root">
        <vob file="vtsm.mpg" pause="inf"/>
        <button name="ch1">jump title 1 chapter 1;</button>
        <button name="ch2">jump title 1 chapter 2;</button>
        <button name="ch3">jump title 1 chapter 3;</button>
        <button name="back">jump vmgm menu;</button>
      </pgc>
    </menus>
    <titles>
      <video format="pal" aspect="4:3"/>
      <audio lang="en"/>
      <audio lang="fr"/>
      <subpicture lang="en"/>
      <subpicture lang="fr"/>
      <pgc>
        <vob file="t1.mpg" chapters="0,0:04,0:08"/>
        <post>call vmgm menu;</post>
      </pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <video format="pal" aspect="16:9" widescreen="nopanscan"/>
      <audio format="pcm" channels="2" quant="16bps" samplerate="48khz" lang="de"/>
      <pgc>
        <vob file="t2.mpg" chapters="0,0:03"/>
        <post>call vmgm menu;</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
dvdauthor -o "$out/main" -x disc.xml >dvdauthor.log 2>&1 || { cat dvdauthor.log >&2; exit 1; }

# The menu-less NTSC disc.
title_video N1 testsrc 8 4 4:3 0,4 ntsc
ff -f lavfi -i "$(tone 8 440)" -c:a ac3 -b:a 192k -f ac3 n1-en.ac3
ff -f lavfi -i "$(tone 8 660)" -c:a mp2 -b:a 192k -f mp2 n1-es.mp2
quiet mplex -v 0 -f 8 -o n1.mpg N1.m2v n1-en.ac3 n1-es.mp2
cat >nomenu.xml <<'EOF'
<dvdauthor format="ntsc">
  <vmgm>
    <fpc>jump title 1;</fpc>
  </vmgm>
  <titleset>
    <titles>
      <video format="ntsc" aspect="4:3"/>
      <audio lang="en"/>
      <audio lang="es"/>
      <pgc>
        <vob file="n1.mpg" chapters="0,0:04"/>
        <post>exit;</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
VIDEO_FORMAT=NTSC dvdauthor -o "$out/nomenu" -x nomenu.xml >>dvdauthor.log 2>&1 || { cat dvdauthor.log >&2; exit 1; }

# The disc whose titles carry different audio formats.
title_video C1 testsrc 6 3 4:3 0,3
ff -f lavfi -i "$(tone 6 880)" -c:a mp2 -b:a 192k -f mp2 c1.mp2
quiet mplex -v 0 -f 8 -o c1.mpg C1.m2v c1.mp2
title_video C2 testsrc2 2 1 4:3 0,1
ff -f lavfi -i "$(tone 2 330)" -c:a ac3 -b:a 192k -f ac3 c2.ac3
quiet mplex -v 0 -f 8 -o c2.mpg C2.m2v c2.ac3
cat >carried.xml <<'EOF'
<dvdauthor format="pal">
  <vmgm>
    <fpc>jump title 1;</fpc>
  </vmgm>
  <titleset>
    <titles>
      <video format="pal" aspect="4:3"/>
      <pgc>
        <vob file="c1.mpg" chapters="0,0:03"/>
        <post>jump title 2;</post>
      </pgc>
      <pgc>
        <vob file="c2.mpg" chapters="0"/>
        <post>exit;</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
dvdauthor -o "$out/carried" -x carried.xml >>dvdauthor.log 2>&1 || { cat dvdauthor.log >&2; exit 1; }

# The lip-sync discs. flash_moments FRAMES: the frame numbers (0.7 to 1.4 s apart at 30
# frames/s) of the flashes before FRAMES, none within two frames of a chapter start.
flash_moments() {
    awk -v frames="$1" 'BEGIN { k = 20; i = 0
        while (k < frames - 10) { if (k % 90 > 2 && k % 90 < 88) print k; i++; k += 21 + (i * 13) % 22 } }'
}
# sync_title NAME SYSTEM SECONDS CHAPTERS: NAME.m2v (the flashes), NAME.flashes (their frames)
# and NAME-HZ.wav for HZ 1000 and 1500 (the beeps), at the same moments.
sync_title() {
    if [ "$2" = ntsc ]; then size=720x480 rate=30000/1001 num=1001 den=30000 gop=15 fps=30
    else size=720x576 rate=25 num=1 den=25 gop=12 fps=25; fi
    flash_moments $(($3 * fps)) >"$1.flashes"
    # between(t,a,b) for each flash, from its first frame's time for 0.1 s. The pictures' from a
    # millisecond before it: a frame time and its six-decimal print differ in the last digit, and
    # a start printed above the frame's time moved the flash to the next frame, 33 ms after its
    # beep.
    when=$(awk -v n=$num -v d=$den '{ t = $1 * n / d; printf "%sbetween(t,%.6f,%.6f)", (NR > 1 ? "+" : ""), t, t + 0.1 }' "$1.flashes")
    shown=$(awk -v n=$num -v d=$den '{ t = $1 * n / d - 0.001; printf "%sbetween(t,%.6f,%.6f)", (NR > 1 ? "+" : ""), t, t + 0.1 }' "$1.flashes")
    ff -f lavfi -i "color=c=black:s=$size:rate=$rate:duration=$3" \
        -vf "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='$shown'" \
        -target "$2-dvd" -aspect 4:3 -b:v 2500k -maxrate 6000k -force_key_frames "$4" \
        -flags +cgop -g $gop -sc_threshold 1000000000 -an -f mpeg2video "$1.m2v"
    for hz in 1000 1500; do
        ff -f lavfi -i "aevalsrc='0.5*sin(2*PI*$hz*t)*($when)|0.5*sin(2*PI*$hz*t)*($when)':s=48000:d=$3" \
            "$1-$hz.wav"
    done
}

sync_title sync-ntsc ntsc 60 0,3,6,9
ff -i sync-ntsc-1000.wav -c:a ac3 -b:a 192k -f ac3 sync-ntsc.ac3
ff -i sync-ntsc-1500.wav -c:a pcm_s16be -f s16be sync-ntsc.lpcm
quiet mplex -v 0 -f 8 -L 48000:2:16 -o sync-ntsc.mpg sync-ntsc.m2v sync-ntsc.ac3 sync-ntsc.lpcm
R1=250,200,470,260
"$art" menu syncm.png "Lip sync" "$R1,Resume"
"$art" buttons syncm-hl.png "#ffe000" "$R1"
"$art" buttons syncm-sel.png "#ff3020" "$R1"
SPU_FORMAT=NTSC menu_buttons syncm resume=$R1
menu syncm ntsc
cat >sync.xml <<'EOF'
<dvdauthor format="ntsc">
  <vmgm>
    <fpc>jump title 1;</fpc>
  </vmgm>
  <titleset>
    <menus>
      <video format="ntsc" aspect="4:3"/>
      <pgc entry="root">
        <vob file="syncm.mpg" pause="inf"/>
        <button name="resume">resume;</button>
      </pgc>
    </menus>
    <titles>
      <video format="ntsc" aspect="4:3"/>
      <audio lang="en"/>
      <audio format="pcm" channels="2" quant="16bps" samplerate="48khz" lang="de"/>
      <pgc>
        <vob file="sync-ntsc.mpg" chapters="0,0:03,0:06,0:09"/>
        <post>exit;</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
VIDEO_FORMAT=NTSC dvdauthor -o "$out/sync" -x sync.xml >>dvdauthor.log 2>&1 || { cat dvdauthor.log >&2; exit 1; }

sync_title sync-pal pal 6 0,3
ff -i sync-pal-1000.wav -c:a mp2 -b:a 192k -f mp2 sync-pal.mp2
quiet mplex -v 0 -f 8 -o sync-pal.mpg sync-pal.m2v sync-pal.mp2
cat >syncpal.xml <<'EOF'
<dvdauthor format="pal">
  <vmgm>
    <fpc>jump title 1;</fpc>
  </vmgm>
  <titleset>
    <titles>
      <video format="pal" aspect="4:3"/>
      <pgc>
        <vob file="sync-pal.mpg" chapters="0,0:03"/>
        <post>exit;</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
dvdauthor -o "$out/syncpal" -x syncpal.xml >>dvdauthor.log 2>&1 || { cat dvdauthor.log >&2; exit 1; }

# The disc of timed stills.
ff -f lavfi -i "color=c=0x203080:s=720x576:rate=25:duration=1" \
    -vf "drawtext=fontfile=$font:fontsize=48:fontcolor=white:x=(w-tw)/2:y=(h-th)/2:text='Timed menu'" \
    -target pal-dvd -aspect 4:3 -b:v 2000k -an -f mpeg2video stillm.m2v
ff -f lavfi -i anullsrc=r=48000:cl=stereo -t 1 -c:a ac3 -b:a 128k -f ac3 stillm.ac3
quiet mplex -v 0 -f 8 -o stillm.mpg stillm.m2v stillm.ac3
for cell in A:2:red B:1:green C:2:yellow D:1:magenta; do
    name=${cell%%:*}
    seconds=${cell#*:}
    colour=${seconds#*:}
    seconds=${seconds%%:*}
    ff -f lavfi -i "color=c=$colour:s=720x576:rate=25:duration=$seconds" \
        -vf "drawtext=fontfile=$font:fontsize=48:fontcolor=black:x=(w-tw)/2:y=50:text='S1$name %{pts\:hms}'" \
        -target pal-dvd -aspect 4:3 -b:v 2500k -g 12 -an -f mpeg2video "S1$name.m2v"
    ff -f lavfi -i "$(tone "$seconds" 440)" -c:a ac3 -b:a 192k -f ac3 "s1$name.ac3"
    quiet mplex -v 0 -f 8 -o "s1$name.mpg" "S1$name.m2v" "s1$name.ac3"
done
cat >stills.xml <<'EOF'
<dvdauthor format="pal">
  <vmgm>
    <fpc>jump title 1;</fpc>
    <menus>
      <video format="pal" aspect="4:3"/>
      <pgc entry="title">
        <vob file="stillm.mpg" pause="5"/>
        <post>jump title 2;</post>
      </pgc>
    </menus>
  </vmgm>
  <titleset>
    <titles>
      <video format="pal" aspect="4:3"/>
      <pgc>
        <vob file="s1A.mpg"/>
        <vob file="s1B.mpg" pause="3"/>
        <vob file="s1C.mpg"/>
        <post>call vmgm menu;</post>
      </pgc>
      <pgc>
        <vob file="s1D.mpg"/>
        <post>exit;</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
dvdauthor -o "$out/stills" -x stills.xml >>dvdauthor.log 2>&1 || { cat dvdauthor.log >&2; exit 1; }

# The disc of a forced subpicture stream beside a normal one.
title_video F1 testsrc 4 4 4:3 0
ff -f lavfi -i "$(tone 4 440)" -c:a ac3 -b:a 192k -f ac3 f1.ac3
quiet mplex -v 0 -f 8 -o f1-plain.mpg F1.m2v f1.ac3
for kind in FORCED NORMAL; do
    "$art" caption "sub-$kind.png" "$kind 1"
    force=no
    [ "$kind" = FORCED ] && force=yes
    echo "<subpictures format=\"PAL\"><stream><spu start=\"00:00:00.50\" end=\"00:00:03.50\" force=\"$force\" image=\"sub-$kind.png\"/></stream></subpictures>" >"sub-$kind.xml"
done
quiet spumux -v 0 -s 0 sub-FORCED.xml <f1-plain.mpg >f1-s0.mpg
quiet spumux -v 0 -s 1 sub-NORMAL.xml <f1-s0.mpg >f1.mpg
title_video F2 color 6 6 4:3 0
ff -f lavfi -i "$(tone 6 660)" -c:a ac3 -b:a 192k -f ac3 f2.ac3
quiet mplex -v 0 -f 8 -o f2.mpg F2.m2v f2.ac3
cat >forced.xml <<'EOF'
<dvdauthor format="pal">
  <vmgm>
    <fpc>jump title 1;</fpc>
  </vmgm>
  <titleset>
    <titles>
      <video format="pal" aspect="4:3"/>
      <audio lang="en"/>
      <subpicture lang="en"/>
      <subpicture lang="es"/>
      <pgc>
        <vob file="f1.mpg" chapters="0"/>
        <post>jump title 2;</post>
      </pgc>
      <pgc>
        <vob file="f2.mpg" chapters="0"/>
        <post>exit;</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
dvdauthor -o "$out/forced" -x forced.xml >>dvdauthor.log 2>&1 || { cat dvdauthor.log >&2; exit 1; }

# The disc with closed captions.
ff -f lavfi -i "color=c=0x102040:size=720x480:rate=30000/1001:duration=6" -target ntsc-dvd \
    -aspect 4:3 -b:v 2500k -flags +cgop -g 15 -sc_threshold 1000000000 -an -f mpeg2video cc0.m2v
"$art" cc cc0.m2v cc1.m2v 2 8 "CAPTION ONE"
ff -f lavfi -i "$(tone 6 440)" -c:a ac3 -b:a 192k -f ac3 cc1.ac3
quiet mplex -v 0 -f 8 -o cc1.mpg cc1.m2v cc1.ac3
cat >captions.xml <<'EOF'
<dvdauthor format="ntsc">
  <vmgm>
    <fpc>jump title 1;</fpc>
  </vmgm>
  <titleset>
    <titles>
      <video format="ntsc" aspect="4:3"/>
      <audio lang="en"/>
      <pgc>
        <vob file="cc1.mpg" chapters="0"/>
        <post>exit;</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
VIDEO_FORMAT=NTSC dvdauthor -o "$out/captions" -x captions.xml >>dvdauthor.log 2>&1 || { cat dvdauthor.log >&2; exit 1; }

# patch FOLDER OFFSET BYTES...: overwrite bytes of the VMG information and its backup copy
patch_vmg() {
    dir=$1
    offset=$2
    shift 2
    for f in "$dir/VIDEO_TS/VIDEO_TS.IFO" "$dir/VIDEO_TS/VIDEO_TS.BUP"; do
        printf "$*" | dd of="$f" bs=1 seek="$offset" conv=notrunc status=none
    done
}
# The first-play program chain's address is the 32-bit word at 0x84; zero means none.
cp -R "$out/main" "$out/nofp"
patch_vmg "$out/nofp" 132 '\000\000\000\000'
# The region mask is the second byte of the VMG category at 0x22: a set bit forbids a region.
cp -R "$out/main" "$out/region2"
patch_vmg "$out/region2" 35 '\375'
