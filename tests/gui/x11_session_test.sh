#!/usr/bin/env bash
# The window in a real X session under openbox, as the window system sees it:
# exact titles, the preview as a tool window with a close button only, the
# error box above the always-on-top preview and centred on the screen, the main
# window's frame centred on the screen, and the
# main window whole on a small screen at scale factor 2.
# Usage: x11_session_test.sh BUILD_DIR [SCREENSHOT_DIR]
set -euo pipefail
build=$1
shots=${2:-}
for tool in Xvfb openbox xdotool xprop xwininfo compare /usr/bin/import; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A free display, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$root/display")
export HOME=$root XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config QT_QPA_PLATFORM=xcb
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

# Waits for a window of exactly that title that the window manager manages
# (a window found while it is still being set up may be gone the next
# moment); prints its id.
window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    if [ -n "$id" ] && xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; then
      echo "$id"
      return
    fi
    sleep 0.1
  done
  fail "no window titled '$1'; windows: $(xwininfo -root -tree | grep -o '"[^"]*"' | sort -u | tr '\n' ' ')"
}
wm_name() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# Left, top, right and bottom of the window with its frame.
outer() {
  local x y w h l r t b
  x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo $((x - l)) $((y - t)) $((x + w + r)) $((y + h + b))
}
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'; }
position() { # index of a window id in the stacking order, bottom first
  local i=0 w
  for w in $(stacking); do [ $((w)) -eq $(($1)) ] && { echo $i; return; }; i=$((i + 1)); done
  echo -1
}
shot() { [ -z "$shots" ] || /usr/bin/import -window root "$shots/$1.png"; }
start() {
  "$build/bin/quorvel" >"$root/quorvel.log" 2>&1 &
  app=$!
  pids+=($app)
}
# Ends the running window and waits until it is gone, so that the next
# search cannot find its dying window (X reuses the window ids).
# A window ended by a signal keeps its list for the next start; these starts
# want a fresh one.
stop() {
  kill "$app"
  wait "$app" 2>/dev/null || true
  rm -f "$XDG_DATA_HOME/Quorvel/autosave.quorvel"
}

# The preview opens at start-up.
mkdir -p "$XDG_DATA_HOME/Quorvel"
printf '[Gernal]\r\nShowPreview=1\r\n' >"$XDG_DATA_HOME/Quorvel/config.dat"
start
main=$(window Quorvel)
preview=$(window Preview)
[ "$(wm_name "$main")" = Quorvel ] || fail "main window title: $(wm_name "$main")"
# The main window's frame, not its client area, is centred on the screen.
sleep 0.5
read -r left top right bottom < <(outer "$main")
cx=$(((left + right) / 2)) cy=$(((top + bottom) / 2))
[ $((cx - 640)) -ge -1 ] && [ $((cx - 640)) -le 1 ] && [ $((cy - 512)) -ge -1 ] && [ $((cy - 512)) -le 1 ] \
  || fail "the main window's frame is not centred on the screen: $left $top $right $bottom"
[ "$(wm_name "$preview")" = Preview ] || fail "preview title: $(wm_name "$preview")"
actions=$(xprop -id "$preview" _NET_WM_ALLOWED_ACTIONS)
echo "$actions" | grep -q _NET_WM_ACTION_CLOSE || fail "the preview cannot be closed: $actions"
if echo "$actions" | grep -qE 'MINIMIZE|MAXIMIZE'; then fail "the preview offers more than close: $actions"; fi
xprop -id "$preview" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the preview is not always on top"
shot preview

# "Create" with an empty list: the error box.
xdotool windowactivate --sync "$main"
xdotool key shift+Tab space
box=$(window Fehler)
sleep 0.3
[ "$(wm_name "$box")" = Fehler ] || fail "error title: $(wm_name "$box")"
[ "$(position "$box")" -gt "$(position "$preview")" ] || fail "the error box is under the preview: $(stacking)"
read -r left top right bottom < <(outer "$box")
cx=$(((left + right) / 2)) cy=$(((top + bottom) / 2))
[ $((cx - 640)) -ge -2 ] && [ $((cx - 640)) -le 2 ] && [ $((cy - 512)) -ge -20 ] && [ $((cy - 512)) -le 20 ] \
  || fail "the error box is not centred on the screen: $left $top $right $bottom"
shot error-over-preview
xdotool key Escape

# The folder choice: options panel, then "Picture Dir".
xdotool windowactivate --sync "$main"
xdotool key Tab Tab Tab Tab Tab Tab space
sleep 0.3
xdotool key Tab Tab Tab Tab Tab Tab Tab Tab space
folder=$(window 'Select Directory')
sleep 0.3
[ "$(position "$folder")" -gt "$(position "$preview")" ] || fail "the folder choice is under the preview: $(stacking)"
shot folder-choice
xdotool key Escape
stop

# A long text file: the bar moves within it and shows its name; Esc asks
# "Die Erstellung abbrechen?", "Ja" (the default) stops it and leaves the data folder
# as it was.
rm -f "$XDG_DATA_HOME/Quorvel/config.dat"
mkdir -p "$root/src"
awk 'BEGIN { for (i = 0; i < 200000; i++) printf "line %d of a long text file, made page by page\r\n", i }' \
  >"$root/src/long.txt"
printf 'an older document' >"$XDG_DATA_HOME/Quorvel/DOCUMENT.DAT"
# The list kept for a crash (autosave.quorvel) is the window's, not the build's.
data_state() { (cd "$XDG_DATA_HOME/Quorvel" && find . ! -name autosave.quorvel -exec sh -c 'echo "$1"; [ -f "$1" ] && md5sum <"$1"' _ {} \; | sort); }
before=$(data_state)
"$build/bin/quorvel" "$root/src/long.txt" >"$root/quorvel.log" 2>&1 &
app=$!
pids+=($app)
main=$(window Quorvel)
xdotool windowactivate --sync "$main"
xdotool key shift+Tab space
for _ in $(seq 300); do
  ls "$XDG_DATA_HOME"/Quorvel/SCUS99999*/0000.png >/dev/null 2>&1 && break
  sleep 0.1
done
ls "$XDG_DATA_HOME"/Quorvel/SCUS99999*/0000.png >/dev/null 2>&1 || fail "the build made no page"
sleep 0.3
/usr/bin/import -window "$main" "$root/bar1.png"
sleep 1
/usr/bin/import -window "$main" "$root/bar2.png"
changed=$(compare -metric AE "$root/bar1.png" "$root/bar2.png" null: 2>&1 || true)
[ "${changed%% *}" != 0 ] || fail "the progress bar stood still for a second"
[ -z "$shots" ] || { cp "$root/bar1.png" "$shots/build-progress-1.png"; cp "$root/bar2.png" "$shots/build-progress-2.png"; }
xdotool key Escape
box=$(window Bestätigung)
sleep 0.3
[ "$(position "$box")" -gt "$(position "$main")" ] || fail "the question is under the main window: $(stacking)"
shot cancel-question
xdotool key Return
for _ in $(seq 200); do
  ls -d "$XDG_DATA_HOME"/Quorvel/SCUS99999* >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 0.3
[ "$(data_state)" = "$before" ] || fail "the cancelled build left the data folder changed: $(data_state)"
kill -0 "$app" 2>/dev/null || fail "the window ended with the build"
/usr/bin/import -window "$main" "$root/cancelled.png"
[ -z "$shots" ] || cp "$root/cancelled.png" "$shots/build-cancelled.png"
stop
rm -f "$XDG_DATA_HOME/Quorvel/DOCUMENT.DAT"

# Two broken pictures: after the build (its save dialog cancelled) both are
# marked, the second entry's reason shows as its tooltip, the strip counts.
convert -size 300x200 xc:teal "$root/src/good.png"
printf 'not a picture' >"$root/src/broken.png"
printf '\377\330\377\340' >"$root/src/cut.jpg"
printf 'one line\r\n' >"$root/src/notes.txt"
"$build/bin/quorvel" "$root/src/good.png" "$root/src/broken.png" "$root/src/notes.txt" "$root/src/cut.jpg" \
  >"$root/quorvel.log" 2>&1 &
app=$!
pids+=($app)
main=$(window Quorvel)
xdotool windowactivate --sync "$main"
xdotool key shift+Tab space
window 'Save As' >/dev/null
sleep 0.3
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$main" 80 40
sleep 2
shot skipped-entries-marked
stop

# A small screen in effect: scale factor 2 halves 1280x1024. The preview's
# designed place (662, 154) would put half of it off the screen.
printf '[Gernal]\r\nShowPreview=1\r\n' >"$XDG_DATA_HOME/Quorvel/config.dat"
QT_SCALE_FACTOR=2 start
main=$(window Quorvel)
preview=$(window Preview)
sleep 1
read -r left top right bottom < <(outer "$main")
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le 1280 ] && [ "$bottom" -le 1024 ] \
  || fail "the main window is not whole on the screen: $left $top $right $bottom"
read -r left top right bottom < <(outer "$preview")
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le 1280 ] && [ "$bottom" -le 1024 ] \
  || fail "the preview is not whole on the screen: $left $top $right $bottom"
shot small-screen
stop
echo "X session checks passed"
