#!/usr/bin/env bash
# Bold text of bitmap fonts, in the staged sample game on a virtual X display: three made-up
# BDF fonts of one "A" and "V" at 28 pixels, whose strikes hold 1, 2 and 4 bits of grey a
# pixel (each set pixel at the top level), are put under Data/Fonts/; the copy's first lines
# show "AVAV" in each as a text object made bold, and once more in the 2-bit font plain, then
# save a slot whose picture is the scene at its own size. In that picture each bold text has
# as many white pixels as the 1-bit font's bold text, more than the plain text's (a bold
# glyph is a pixel wider and taller), which has some. The game is then closed as the window
# manager closes it, with exit code 0.
#
# Usage: bold_bitmap_font.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

write_session 300 <<'SESSION'
echo "not saved" >"$out/outcome.txt"
wait_logged "Bold fonts: saved" && echo "ended" >"$out/outcome.txt"
close_game
SESSION

prepare bold_bitmap_font
python3 - "$game/Data/Fonts" <<'PYTHON'
import sys
rows_a = [0x18, 0x24, 0x42, 0xA5, 0xFF, 0x81, 0x81, 0x81, 0x00, 0xC3]
rows_v = [0x81, 0x42]
def row(bits, depth):
    packed = 0
    for x in range(8):
        packed = (packed << depth) | (((1 << depth) - 1) if bits & (0x80 >> x) else 0)
    return "%0*X\n" % (2 * depth, packed)
for depth in (1, 2, 4):
    glyph = lambda name, code, bbx, rows: ("STARTCHAR %s\nENCODING %d\nSWIDTH 500 0\nDWIDTH 9 0\nBBX %s\nBITMAP\n%sENDCHAR\n"
                                           % (name, code, bbx, "".join(row(r, depth) for r in rows)))
    size = "SIZE 28 75 75" + ("" if depth == 1 else " %d" % depth)
    with open("%s/tiny%d.bdf" % (sys.argv[1], depth), "w") as f:
        f.write("STARTFONT 2.1\nFONT -test-tiny-medium-r-normal--28-280-75-75-c-80-iso10646-1\n%s\n"
                "FONTBOUNDINGBOX 8 10 0 -2\nSTARTPROPERTIES 5\nPIXEL_SIZE 28\nFONT_ASCENT 8\nFONT_DESCENT 2\n"
                "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 2\n%s%sENDFONT\n"
                % (size, glyph("A", 65, "8 10 0 -2", rows_a), glyph("V", 86, "8 2 0 0", rows_v)))
PYTHON
{
    y=100
    for depth in 1 2 4; do
        printf '%s\n' "text boldfont$depth 100 $y 0 tiny$depth.bdf 28 \"AVAV\"" \
            "textShadow boldfont$depth 0" "textBold boldfont$depth true"
        y=$((y + 100))
    done
    printf '%s\n' 'text plainfont2 600 200 0 tiny2.bdf 28 "AVAV"' 'textShadow plainfont2 0' 'save 9 0 0' \
        'SystemLog "Bold fonts: saved"'
    cat "$game/Data/Scripts/start.txt"
} >"$game/Data/Scripts/start.txt.new" && mv "$game/Data/Scripts/start.txt.new" "$game/Data/Scripts/start.txt"

run_session bold_bitmap_font
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"
picture="$game/SaveData/saveslot9.png"
[ -s "$picture" ] || fail "slot 9 has no picture"

# The white pixels of each text's band of the picture: bold at 1, 2 and 4 bits, plain at 2.
white() { "$(dirname "${BASH_SOURCE[0]}")/media_check.py" colour "$picture" "$1" "$2" 300 100 255,255,255 0; }
counts="$(white 50 50) $(white 50 150) $(white 50 250) $(white 550 150)"
read -r bold1 bold2 bold4 plain2 <<<"$counts"
[ "${plain2:-0}" -gt 0 ] || fail "the plain text has no white pixel ($counts)"
[ "${bold1:-0}" -gt "${plain2:-0}" ] || fail "the 1-bit bold text has $bold1 white pixels, the plain text $plain2"
[ "$bold2" = "$bold1" ] || fail "the 2-bit bold text has $bold2 white pixels, the 1-bit one $bold1"
[ "$bold4" = "$bold1" ] || fail "the 4-bit bold text has $bold4 white pixels, the 1-bit one $bold1"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: bold text of 1-, 2- and 4-bit bitmap fonts drew $bold1 white pixels each, the plain text $plain2"
