#!/usr/bin/env bash
# The installed program in a real window, driven from outside as an operator drives it: under Xvfb
# with a window manager, clicks at the widgets' places and typing through xdotool, in a scratch
# directory of example scripts, with the settings in a temporary directory.
#   tst_e2e.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
# Kept beside the screenshots, for when the test runner's own copy of the output is gone.
exec > >(tee "$build/e2e.log") 2>&1
work=$(mktemp -d /tmp/zqbackup-e2e.XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
step() { echo "--- $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Waits up to ten seconds for a condition that an action brings about.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what"
    return 1
}
same() { cmp -s "$1" "$2"; }
setting() { grep -qx "$1" "$work/config/zelquin.com/ZQbackup.conf" 2>/dev/null; }

# --- Install, lay out the scratch directory, start a display and a window manager.
cmake --install "$build" --prefix "$work/prefix" >/dev/null || { echo "FAIL: install"; exit 1; }
examples=$work/prefix/share/zqbackup/examples
grep -q "SIL OPEN FONT LICENSE" "$work/prefix/share/doc/zqbackup/Carlito-OFL.txt" 2>/dev/null ||
    fail "the built-in font's licence is installed with the program"
scratch=$work/scratch
mkdir -p "$scratch/F:" "$scratch/network/fileserver/archive" "$work/expected" "$work/config" "$work/home"
cp -R "$examples/posix/." "$scratch/"
cp -R "$examples/demo" "$scratch/demo"
originals=$work/originals
cp -R "$examples/posix" "$originals"

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/sysconfig XDG_RUNTIME_DIR=$work/home
unset QT_QPA_PLATFORM
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x700x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_for "Xvfb starts" test -s "$work/display" || exit 1
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
wait_for "the window manager starts" wmctrl -m >/dev/null 2>&1 || exit 1

window=""
start_app() {
    (cd "$scratch" && exec "$work/prefix/bin/zqbackup") &
    app_pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zelquin-Backup Utility$' | head -n1)
    [ -n "$window" ] || { fail "the window appears"; exit 1; }
    xdotool windowactivate --sync "$window" 2>/dev/null
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
type_into() { click "$1" "$2"; xdotool key ctrl+a; xdotool type --delay 20 "$3"; }
expect_exit_zero() {
    local status=0
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$app_pid" 2>/dev/null; then
        fail "$1 should end the program"
        kill -9 "$app_pid"
        wait "$app_pid" 2>/dev/null
        app_pid=""
        return
    fi
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "$1 should end the program with status 0, not $status"
}
inode() { stat -c %i "$1"; }
title_is() { [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$1" ]; }
# The X server hands the window its events in order, so once an action has shown its effect, every
# event sent before it has been handled: checks that something did not happen wait for a later action.
shot() { import -window "${2:-$window}" "$build/e2e-$1.png" 2>/dev/null || true; }
# A question of the program's (its own window, with the program's title) has the keyboard.
question=""
question_has_the_keyboard() {
    question=$(xdotool getactivewindow 2>/dev/null)
    [ -n "$question" ] && [ "$question" != "$window" ] &&
        [ "$(xdotool getwindowname "$question" 2>/dev/null)" = 'Zelquin-Backup Utility' ]
}

# --- Local mode, fresh settings.
step "first start: local mode"
start_app
shot local

step "Enter right after the start neither quits nor writes an empty drive letter"
xdotool key --window "$window" Return
# Shown by the save that follows: it rewrites the scripts from their original text, in a program that
# is still there.

step "the window keeps its size"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q "program specified minimum size: 320 by 547" <<<"$hints" &&
    grep -q "program specified maximum size: 320 by 547" <<<"$hints" ||
    fail "the window should tell the window manager that it is 320x547, no smaller and no larger: $hints"
wmctrl -r 'Zelquin-Backup Utility' -b add,maximized_vert,maximized_horz
xdotool windowsize "$window" 600 650 2>/dev/null
# Measured again once the save that follows has shown its effect.

step "Save writes the drive letter into both local scripts"
sed 's/E:/F:/g' "$originals/backup.bat" >"$work/expected/backup.bat"
sed 's/E:/F:/g' "$originals/restore.bat" >"$work/expected/restore.bat"
type_into 185 473 F
xdotool key Return # Enter in the drive letter field saves
wait_for "backup.bat holds drive F:" same "$scratch/backup.bat" "$work/expected/backup.bat"
wait_for "restore.bat holds drive F:" same "$scratch/restore.bat" "$work/expected/restore.bat"
kill -0 "$app_pid" 2>/dev/null || fail "Enter ended the program"
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$size" = "320x547" ] || fail "the window should stay 320x547, not $size"

step "Backup copies the demo folder to drive F:"
click 50 522
for f in letter.txt notes.txt budget.csv; do
    wait_for "Backup copied $f" same "$scratch/demo/$f" "$scratch/F:/backup/$f"
done

step "Restore asks first, then brings a deleted file back"
rm "$scratch/demo/notes.txt"
wait_for "the backup's end is reported" title_is 'Zelquin-Backup Utility'
click 160 522
wait_for "the Restore question appears with the keyboard" question_has_the_keyboard
shot restore-question "$question"
xdotool key r
wait_for "Restore brought notes.txt back" same "$scratch/demo/notes.txt" "$examples/demo/notes.txt"
shot after-restore

step "Quit saves the inputs and ends with status 0"
click 270 522
expect_exit_zero "Quit"
wait_for "the drive letter is saved" setting "outlineedit=F"
setting "netcheckBox=false" || fail "the check box is saved clear"

step "the drive letter comes back at the next start"
start_app
before=$(inode "$scratch/backup.bat")
click 270 472 # Save without typing: the restored letter rewrites F: as F:
wait_for "Save rewrote backup.bat" test "$(inode "$scratch/backup.bat")" != "$before"
same "$scratch/backup.bat" "$work/expected/backup.bat" || fail "the restored letter should be F"

step "checking the box takes effect at the next start"
click 12 318
click 270 522
expect_exit_zero "Quit"
wait_for "the check box is saved" setting "netcheckBox=true"

# --- Network mode.
step "second start: network mode"
start_app
shot network

step "network Save fills the network backup script and the restore script's drive field"
sed 's/aaa/fileserver/g; s/bbb/archive/g' "$originals/networkbackup.bat" >"$work/expected/networkbackup.bat"
sed 's/backups:/archive:/g' "$originals/networkrestore.bat" >"$work/expected/networkrestore.bat"
type_into 70 382 fileserver
type_into 182 383 archive
click 270 382
wait_for "networkbackup.bat holds host and drive" same "$scratch/networkbackup.bat" "$work/expected/networkbackup.bat"
wait_for "networkrestore.bat holds the drive" same "$scratch/networkrestore.bat" "$work/expected/networkrestore.bat"

step "a second network Save changes nothing and says why"
type_into 70 382 otherhost
click 270 382
shot second-network-save
type_into 70 382 fileserver

step "Backup runs the network backup script"
click 50 522
wait_for "the network backup copied letter.txt" same "$scratch/demo/letter.txt" "$scratch/network/fileserver/archive/backup/letter.txt"
same "$scratch/networkbackup.bat" "$work/expected/networkbackup.bat" || fail "a second network Save rewrote networkbackup.bat"
same "$scratch/networkrestore.bat" "$work/expected/networkrestore.bat" || fail "a second network Save rewrote networkrestore.bat"
wait_for "the network backup's end is reported" title_is 'Zelquin-Backup Utility'

step "local Save and Restore do nothing in network mode"
before=$(inode "$scratch/backup.bat")
rm "$scratch/demo/notes.txt"
type_into 185 473 G
click 270 472
click 160 522

step "Reset copies the template over the network backup script"
click 270 420
wait_for "networkbackup.bat is the template again" same "$scratch/networkbackup.bat" "$originals/reportfiles/networkbackup.bat"
shot after-reset
[ "$(inode "$scratch/backup.bat")" = "$before" ] || fail "the disabled local Save rewrote backup.bat"
[ ! -e "$scratch/demo/notes.txt" ] || fail "the disabled Restore ran a script"

step "closing the window saves the inputs and ends with status 0"
wmctrl -c 'Zelquin-Backup Utility'
expect_exit_zero "closing the window"
wait_for "the host name is saved" setting "netnamelineEdit=fileserver"
setting "drnamelineEdit=archive" || fail "the drive name is saved"
setting "outlineedit=G" || fail "the drive letter edited without Save is saved"

# --- No script outlives the program. The window comes up in network mode, whose backup script now runs
# until it is stopped and leaves its own and its child's process number behind.
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" | cut -c1)" = Z ]; }
running_script() {
    rm -f "$scratch/script.pid" "$scratch/child.pid"
    printf '%s\n' 'echo $$ > script.pid; sleep 300 & echo $! > child.pid; wait' >"$scratch/networkbackup.bat"
    start_app
    click 50 522
    wait_for "the script runs" test -s "$scratch/child.pid" || return 1
    script_pid=$(cat "$scratch/script.pid")
    child_pid=$(cat "$scratch/child.pid")
}

step "Stop asks first, then stops the script and what it started; the program goes on"
if running_script; then
    click 50 522 # the button reads Stop now
    wait_for "the question appears with the keyboard" question_has_the_keyboard
    shot stop-question "$question"
    xdotool key s
    wait_for "the script is gone after Stop" gone "$script_pid"
    wait_for "the script's child is gone after Stop" gone "$child_pid"
    wait_for "the window says no script runs" title_is 'Zelquin-Backup Utility'
    shot stopped
    kill -0 "$app_pid" 2>/dev/null || fail "Stop ended the program"
    click 270 522
    expect_exit_zero "Quit after Stop"
fi

step "SIGTERM to the program stops the script and what it started"
if running_script; then
    kill -TERM "$app_pid"
    expect_exit_zero "SIGTERM"
    wait_for "the script is gone after SIGTERM" gone "$script_pid"
    wait_for "the script's child is gone after SIGTERM" gone "$child_pid"
fi

step "losing the display stops the script and what it started"
if running_script; then
    kill "$xvfb_pid"
    xvfb_pid=""
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the program should end with its display"
    wait "$app_pid" 2>/dev/null
    app_pid=""
    wait_for "the script is gone with the display" gone "$script_pid"
    wait_for "the script's child is gone with the display" gone "$child_pid"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "all steps passed"
