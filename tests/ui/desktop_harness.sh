# The desktop tests' shared harness, sourced after `here`, `python` and `grab` are set: skips (77)
# without the desktop tools, re-runs the caller inside a D-Bus session of its own, starts Xvfb and
# defines the helpers that find the tray, the netpanel icon and the sheet. Cleans up on exit.

missing=()
for tool in Xvfb trayer xdotool xwininfo dbus-run-session; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
"$python" -c 'import pyatspi' 2>/dev/null || missing+=("python3-pyatspi")
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: desktop tools not installed: ${missing[*]} (scripts/bootstrap installs them)"
    exit 77
fi

# The rest runs inside its own D-Bus session, so the accessibility bus is this test's own.
if [ -z "${NETPANEL_DESKTOP_TEST_IN_SESSION:-}" ]; then
    export NETPANEL_DESKTOP_TEST_IN_SESSION=1
    exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d /tmp/netpanel-desktop-test.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tries=$1
    shift
    while [ "$tries" -gt 0 ]; do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

now_ms() { date +%s%3N; }

# An X server on a display number of its own choosing.
exec 5<> "$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 50 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

start_tray() {
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
        >"$work/trayer.log" 2>&1 &
    tray_pid=$!
    pids+=($tray_pid)
    wait_for 50 tray_panel || fail "trayer did not start"
}
tray_panel() {
    xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ { print $1; found = 1 } END { exit !found }'
}
# The icons netpanel has embedded in the tray.
tray_icons() {
    local panel
    panel=$(tray_panel) || return 1
    xwininfo -tree -id "$panel" | grep -c '("netpanel" "netpanel")'
}
has_icon() { [ "$(tray_icons)" = 1 ]; }
icon_centre() {
    local panel id
    panel=$(tray_panel) || return 1
    id=$(xwininfo -tree -id "$panel" | awk '/\("netpanel" "netpanel"\)/ { print $1; exit }')
    xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x + int(w / 2), y + int(h / 2) }'
}
sheet_visible() { xdotool search --onlyvisible --name "Norvo N-510 PCI Adapter Utility"; }
# The state the tray icon shows (app, good, fair, poor, not-connected), read from its pixels.
icon_state() {
    local panel id
    panel=$(tray_panel) || return 1
    id=$(xwininfo -tree -id "$panel" | awk '/\("netpanel" "netpanel"\)/ { print $1; exit }')
    [ -n "$id" ] && "$grab" "$id" "$work/icon.ppm" >/dev/null 2>&1 &&
        "$python" "$here/desktop_tray_icon.py" "$work/icon.ppm"
}
icon_is() { [ "$(icon_state)" = "$1" ]; }
