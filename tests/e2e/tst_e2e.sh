#!/usr/bin/env bash
# The installed program in a real window, driven from outside as an operator drives it: under Xvfb
# with a window manager, clicks at the widgets' places and typing through xdotool, in a scratch
# directory of example scripts, with the settings in a temporary directory. Where at-spi2-core,
# dbus-daemon and python3-pyatspi are installed, the first start is also read over the
# accessibility bus, as a screen reader reads it (accessible_names.py, beside this script).
#   tst_e2e.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# Kept beside the screenshots, for when the test runner's own copy of the output is gone.
exec > >(tee "$build/e2e.log") 2>&1
work=$(mktemp -d /tmp/zqbackup-e2e.XXXXXX)
xvfb_pid=""
app_pid=""
bus_pid=""
reader_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    [ -n "${second_pid:-}" ] && kill "$second_pid" 2>/dev/null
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

# A session bus of the test's own, as a desktop session has one: asked for the accessibility bus, it
# starts at-spi2-core's bus launcher, which starts the bus and its registry. It ends with the test,
# and so do they.
bus=""
if [ -x /usr/libexec/at-spi-bus-launcher ] && command -v dbus-daemon >/dev/null &&
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    exec 4>"$work/bus"
    dbus-daemon --session --nofork --nopidfile --print-address=4 >/dev/null 2>&1 &
    bus_pid=$!
    exec 4>&-
    wait_for "the session bus starts" test -s "$work/bus" && bus=$(head -n1 "$work/bus")
else
    echo "SKIP: at-spi2-core, dbus-daemon or python3-pyatspi is missing: nothing is read over the accessibility bus"
fi

window=""
app_env=() # for one start: VARIABLE=value ...
# Started in the scripts folder, or, given "--folder", elsewhere with the folder named, as a launcher may.
start_app() {
    if [ "${1:-}" = --folder ]; then
        (cd / && exec env "${app_env[@]}" "$work/prefix/bin/zqbackup" --folder "$scratch") &
    else
        (cd "$scratch" && exec env "${app_env[@]}" "$work/prefix/bin/zqbackup") &
    fi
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
# True when the window's pixel at x y is dark, as the outer ring of a button's focus mark is.
dark_at() {
    local rgb
    rgb=$(import -window "$window" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
    [ -n "$rgb" ] || return 1
    set -- $rgb
    [ $((($1 + $2 + $3) / 3)) -lt 100 ]
}

# --- Local mode, fresh settings.
step "first start: local mode"
if [ -n "$bus" ]; then
    # Listening before the program starts, so that the program knows of it from its first moment.
    DBUS_SESSION_BUS_ADDRESS=$bus /usr/bin/python3 "$here/accessible_names.py" zqbackup \
        --text "has completed the requested operation" --timeout 60 >"$work/accessible.txt" 2>&1 &
    reader_pid=$!
    wait_for "the accessibility reader listens" grep -qs '^listening' "$work/accessible.txt"
    # Qt offers its tree on the bus whenever there is one; a desktop would say when a screen reader runs.
    app_env=(DBUS_SESSION_BUS_ADDRESS="$bus" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
fi
start_app
app_env=()
shot local

step "over the accessibility bus, the fields and the panel are named and described"
if [ -n "$bus" ]; then
    wait_for "the window is read over the accessibility bus" grep -q '^end of tree' "$work/accessible.txt"
    tab=$'\t'
    for expected in \
        "text${tab}Enter drive location${tab}The letter of the backup drive: a single letter, such as E" \
        "text${tab}Host name${tab}The computer that holds the backup drive: letters, digits and . - _" \
        "text${tab}Drive name${tab}The backup drive's name on that computer: up to 80 letters, digits and . - _ \$" \
        "text${tab}Output${tab}What the running script prints, and the program's reports" \
        "push button${tab}Save${tab}Writes the drive letter into backup.bat and restore.bat" \
        "push button${tab}Quit${tab}"; do
        grep -qxF "$expected" "$work/accessible.txt" || fail "over the accessibility bus, no line \"$expected\""
    done
    grep -q "^text${tab}${tab}" "$work/accessible.txt" && fail "a field or the panel has no name on the accessibility bus"
    grep "^text${tab}" "$work/accessible.txt" | sed 's/^/    /' 
else
    echo "skipped: no accessibility bus"
fi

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

step "over the accessibility bus, the end of the run is told with the report"
if [ -n "$bus" ]; then
    if wait_for "the report is told over the accessibility bus" grep -q '^inserted' "$work/accessible.txt"; then
        grep -q "^inserted${tab}text${tab}Output${tab}The Backup Utility has completed the requested operation\." \
            "$work/accessible.txt" || fail "the report was told as: $(grep '^inserted' "$work/accessible.txt")"
    fi
    wait "$reader_pid" || fail "the accessibility reader: $(tail -n1 "$work/accessible.txt")"
    reader_pid=""
else
    echo "skipped: no accessibility bus"
fi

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

step "the drive letter comes back at the next start, in the folder --folder names; Enter presses the focused Save"
start_app --folder
before=$(inode "$scratch/backup.bat")
dark_at 229 472 && fail "Save shows a focus mark before it has the focus"
xdotool key Tab # from the drive letter field to Save
wait_for "the focused Save shows its dark focus ring" dark_at 229 472
shot focused-save
xdotool key Return # Save without typing: the restored letter rewrites F: as F:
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

# --- Two windows in one folder: one runs or changes a script at a time, the other says so and waits.
# Both are real programs; what the refusing window says is checked in tst_runner.
position() { xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'; }
second_window=""
second_pid=""
start_second() {
    local before
    before=$(xdotool search --onlyvisible --name '^Zelquin-Backup Utility$' | sort)
    (cd "$scratch" && exec "$work/prefix/bin/zqbackup") &
    second_pid=$!
    new_window() {
        second_window=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name '^Zelquin-Backup Utility$' | sort) | head -n1)
        [ -n "$second_window" ]
    }
    wait_for "the second window appears" new_window || exit 1
}
in_window() { xdotool windowactivate --sync "$1" 2>/dev/null; xdotool mousemove --window "$1" "$2" "$3" click 1; }
runs() { [ "$(cat "$scratch/runs.txt" 2>/dev/null | wc -l)" -eq "$1" ]; }
end_second() {
    local status=0
    for _ in $(seq 100); do kill -0 "$second_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$second_pid" 2>/dev/null; then
        fail "$1 should end the second window's program"
        kill -9 "$second_pid"
    fi
    wait "$second_pid" || status=$?
    second_pid=""
    [ "$status" -eq 0 ] || fail "$1 should end the second window's program with status 0, not $status"
}
waiting_backup() {
    rm -f "$scratch/go"
    printf '%s\n' 'echo run >> runs.txt; while [ ! -e go ]; do sleep 0.05; done' >"$scratch/networkbackup.bat"
    cp "$scratch/networkbackup.bat" "$work/expected/waiting.bat"
}

step "a second window opens a step away from the first, not on top of it"
waiting_backup
rm -f "$scratch/runs.txt"
start_app
start_second
read -r x1 y1 < <(position "$window")
read -r x2 y2 < <(position "$second_window")
[ "$((x2 - x1))" -eq 40 ] && [ "$((y2 - y1))" -eq 40 ] ||
    fail "the second window should open 40 pixels right of and below the first, not at $x2,$y2 beside $x1,$y1"
shot two-windows

step "while one window runs a script, the other runs nothing and changes nothing"
cp "$scratch/networkrestore.bat" "$work/expected/networkrestore-before.bat"
in_window "$window" 50 522 # Backup
wait_for "the first window's backup runs" runs 1
in_window "$second_window" 270 382 # network Save
in_window "$second_window" 270 420 # Reset
in_window "$second_window" 50 522  # Backup
import -window "$second_window" "$build/e2e-second-window-refuses.png" 2>/dev/null || true
in_window "$second_window" 270 522 # Quit: once it has ended, it has handled every click before it
end_second "Quit"
runs 1 || fail "the second window ran the backup script beside the first"
same "$scratch/networkbackup.bat" "$work/expected/waiting.bat" || fail "the second window changed the running script"
same "$scratch/networkrestore.bat" "$work/expected/networkrestore-before.bat" ||
    fail "the second window changed networkrestore.bat while the first ran a script"

step "once the run has ended, both windows may act again"
touch "$scratch/go"
wait_for "the first window's run ends" title_is 'Zelquin-Backup Utility'
start_second
in_window "$second_window" 270 420 # Reset
wait_for "Reset in the second window copied the template" same "$scratch/networkbackup.bat" "$originals/reportfiles/networkbackup.bat"
waiting_backup
in_window "$window" 50 522 # Backup in the first window
wait_for "the first window runs the backup again" runs 2

step "a window that is killed while it runs a script frees the folder"
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
in_window "$second_window" 270 420 # Reset
wait_for "Reset in the remaining window copied the template" same "$scratch/networkbackup.bat" "$originals/reportfiles/networkbackup.bat"
in_window "$second_window" 270 522
end_second "Quit"
touch "$scratch/go"

step "a command-line run and a window share the folder: one runs at a time"
waiting_backup
rm -f "$scratch/runs.txt"
start_app
in_window "$window" 50 522 # Backup in the window
wait_for "the window's backup runs" runs 1
status=0
said=$(cd "$scratch" && "$work/prefix/bin/zqbackup" --backup 2>&1) || status=$?
[ "$status" -eq 75 ] || fail "a command-line backup while the window runs one should end with 75, not $status"
grep -q "^zqbackup: networkbackup.bat is not started: networkbackup.bat has been running in a window of this program since" <<<"$said" ||
    fail "the command line should name what runs, not say: $said"
runs 1 || fail "the command line ran the backup script beside the window"
touch "$scratch/go"
wait_for "the window's run ends" title_is 'Zelquin-Backup Utility'
waiting_backup
(cd "$scratch" && exec "$work/prefix/bin/zqbackup" --backup >/dev/null 2>&1) &
cli_pid=$!
wait_for "the command-line backup runs" runs 2
in_window "$window" 50 522  # Backup in the window, refused
in_window "$window" 270 522 # Quit: once it has ended, it has handled the click before it
expect_exit_zero "Quit while the command line runs"
runs 2 || fail "the window ran the backup script beside the command line"
touch "$scratch/go"
status=0
wait "$cli_pid" || status=$?
[ "$status" -eq 0 ] || fail "the command-line backup should end with 0, not $status"

# --- No script outlives the program. The window comes up in network mode, whose backup script now runs
# until it is stopped and leaves its own and its child's process number behind.
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" | cut -c1)" = Z ]; }
# It also starts a daemon that leaves its session and its parent (setsid and a double fork).
running_script() {
    rm -f "$scratch/script.pid" "$scratch/child.pid" "$scratch/daemon.pid"
    printf '%s\n' 'echo $$ > script.pid; sleep 300 & echo $! > child.pid' \
        'sh -c "setsid sh -c \"echo \\\$\\\$ > daemon.pid; exec sleep 300\" &"; wait' >"$scratch/networkbackup.bat"
    start_app
    click 50 522
    wait_for "the script runs" test -s "$scratch/child.pid" || return 1
    wait_for "the daemon runs" test -s "$scratch/daemon.pid" || return 1
    script_pid=$(cat "$scratch/script.pid")
    child_pid=$(cat "$scratch/child.pid")
    daemon_pid=$(cat "$scratch/daemon.pid")
}
# How the newest run log says its run ended.
last_result() { sed -n 's/^Result: //p' "$(ls -d "$HOME"/.local/share/zqbackup/logs/*.log | tail -n1)"; }
result_is() { [ "$(last_result)" = "$1" ]; }

step "Stop asks first, then stops the script and what it started; the program goes on"
if running_script; then
    click 50 522 # the button reads Stop now
    wait_for "the question appears with the keyboard" question_has_the_keyboard
    shot stop-question "$question"
    xdotool key s
    wait_for "the script is gone after Stop" gone "$script_pid"
    wait_for "the script's child is gone after Stop" gone "$child_pid"
    wait_for "the daemon is gone after Stop" gone "$daemon_pid"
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
    wait_for "the daemon is gone after SIGTERM" gone "$daemon_pid"
    wait_for "the log says the program was asked to end" result_is "stopped, because the program was asked to end"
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
    wait_for "the daemon is gone with the display" gone "$daemon_pid"
    wait_for "the log says the program ended" result_is "stopped, because the program ended"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "all steps passed"
