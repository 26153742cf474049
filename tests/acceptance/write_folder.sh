#!/usr/bin/env bash
# What a run leaves in its write folder: the sample game, writing to its per-user folder
# (writeDirectoryType 1, under $XDG_DATA_HOME), takes a screenshot, saves slot 1 and ends.
# Afterwards that folder holds the log, the settings copy, the save slot and the global save
# under SaveData/, the screenshot under Screenshots/ and the start-up folders, and nothing
# else: no write-test file, no cache, no temporary file. The game folder gains no file.
#
# Usage: write_folder.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

prepare per_user
sed -i 's/<Settings /<Settings writeDirectoryType="1" /' "$game/settings.xml"
grep -q 'writeDirectoryType="1"' "$game/settings.xml" || fail "settings.xml takes no writeDirectoryType"
{
    printf 'screenshot\nsave 1\nSystemLog "saved slot 1"\nendGame\n'
    cat "$game/Data/Scripts/start.txt"
} >"$game/Data/Scripts/start.txt.new" && mv "$game/Data/Scripts/start.txt.new" "$game/Data/Scripts/start.txt"
(cd "$game" && find . -mindepth 1 | sort) >"$work/game_before.txt"

xdg="$work/xdg"
mkdir -p "$xdg"
(cd "$game" && exec env SDL_VIDEODRIVER=offscreen DISPLAY= WAYLAND_DISPLAY= XDG_DATA_HOME="$xdg" \
    LIBGL_ALWAYS_SOFTWARE=1 "$KIRROW_HANG_GUARD" --log debug.txt 240 ./kirrow >"$game.stdout" 2>"$game.stderr")
code=$?
[ "$code" = "0" ] || fail "exit code $code; stderr: $(tail -n 20 "$game.stderr")"

# The project folder falls back to the game's title, "Demo".
write="$xdg/Kirrow/Demo"
[ -d "$write" ] || fail "no write folder $write: $(find "$xdg" | head -n 20)"
grep -q -F "saved slot 1" "$write/debug.txt" 2>/dev/null || fail "the story did not save"

# Every entry of the write folder, and the form its path must have.
allowed=(
    'SaveData' 'Screenshots' 'Config'
    'debug.txt' 'settings.xml'
    'SaveData/saveslot1\.mcdat' 'SaveData/global0\.mcdat'
    'Screenshots/ss[0-9]{6}_[0-9]{6}\.png'
)
pattern="^($(IFS='|'; echo "${allowed[*]}"))$"
while IFS= read -r entry; do
    [[ "$entry" =~ $pattern ]] || fail "an unexpected entry in the write folder: $entry"
done < <(cd "$write" && find . -mindepth 1 | sed 's|^\./||' | sort)

# And each file the run was asked to write is there.
for file in debug.txt settings.xml SaveData/saveslot1.mcdat SaveData/global0.mcdat; do
    [ -s "$write/$file" ] || fail "$file was not written"
done
compgen -G "$write/Screenshots/ss*.png" >/dev/null || fail "no screenshot"

# The game folder is read, never written.
(cd "$game" && find . -mindepth 1 | sort) >"$work/game_after.txt"
added="$(comm -13 "$work/game_before.txt" "$work/game_after.txt")"
[ -z "$added" ] || fail "the game folder gained: $added"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the write folder holds the log, the settings copy, the saves and the screenshot, and nothing else"
