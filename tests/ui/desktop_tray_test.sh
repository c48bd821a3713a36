#!/usr/bin/env bash
# The real netpanel on a real X server (Xvfb) with a real tray host (trayer): its icon is embedded
# in the tray, a double click shows the sheet, a second start exits with 0 and leaves one icon, the
# sheet's tabs, the Site Survey's networks with their channels and the About page's fields read
# right through the accessibility bus, Join on the open network "Lobby" stores and applies its
# profile and shows the association, the tray icon follows the link (Not connected before the join,
# the signal's icon after it and through the demo's signal timeline), a tray host restart brings
# the icon back, and the tray menu's Exit ends the process with 0, leaving the joined profile in
# the store. It prints the start-to-icon time and the resident memory. Exit 77 (skipped) when the
# desktop tools are absent.
#
# usage: desktop_tray_test.sh NETPANEL_BINARY [SCREENSHOT_DIR [X_WINDOW_GRAB [NETPANELCTL]]]
set -uo pipefail

netpanel=${1:?usage: desktop_tray_test.sh NETPANEL_BINARY [SCREENSHOT_DIR [X_WINDOW_GRAB [NETPANELCTL]]]}
screenshots=${2:-}
grab=${3:-}
netpanelctl=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
source "$here/desktop_harness.sh"

start_tray

export XDG_RUNTIME_DIR="$work/run" NETPANEL_HOME="$work/home"
mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$NETPANEL_HOME"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset NETPANEL_MACHINE NETPANEL_DRIVER NETPANEL_OS

started=$(now_ms)
"$netpanel" >"$work/netpanel.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
wait_for 150 has_icon || fail "no netpanel icon in the tray ($(cat "$work/netpanel.log"))"
echo "start to tray icon: $(($(now_ms) - started)) ms"
sheet_visible && fail "the sheet shows at start"
# No profile is stored yet, so the adapter has no link.
if [ -n "$grab" ]; then
    wait_for 100 icon_is not-connected || fail "the tray icon shows $(icon_state), not Not connected"
    echo "tray icon before any join: not-connected"
fi

# A real double click on the icon shows the sheet.
read -r x y < <(icon_centre)
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
wait_for 50 sheet_visible || fail "a double click on the tray icon did not show the sheet"
echo "double click on the icon shows the sheet"

# A second start ends at once with 0 and the tray still holds one icon.
"$netpanel" >"$work/second.log" 2>&1
status=$?
[ "$status" = 0 ] || fail "the second netpanel ended with $status"
kill -0 "$app_pid" || fail "the first netpanel is gone"
[ "$(tray_icons)" = 1 ] || fail "the tray holds $(tray_icons) netpanel icons"
echo "second instance: exit 0, one icon"

# The tabs, the networks and the About page through the accessibility bus, as a screen reader sees
# them; then Join on "Lobby" through the same bus.
NETPANEL_X_GRAB="$grab" NETPANEL_SCREENSHOT_DIR="$screenshots" \
    "$python" "$here/desktop_tray_atspi.py" || fail "accessibility check"

# Joined, the icon shows Lobby's signal; the demo's timeline lets it fade to 60 % at 40 s and come
# back, which stays on the Good icon (60 % and above). Each reading is taken against the time
# since the start.
if [ -n "$grab" ]; then
    wait_for 100 icon_is good || fail "after Join the tray icon shows $(icon_state), not Good"
    readings=()
    while [ $(($(now_ms) - started)) -lt 55000 ]; do
        state=$(icon_state)
        readings+=("$((($(now_ms) - started) / 1000))s:$state")
        [ "$state" = good ] || fail "the tray icon went to $state: ${readings[*]}"
        sleep 3
    done
    echo "tray icon through the signal timeline: ${readings[*]}"
fi

# A tray host that goes away and comes back gets the icon again.
kill "$tray_pid"
wait "$tray_pid" 2>/dev/null
wait_for 50 bash -c '! xwininfo -root -tree | grep -q "\"panel\": (\"panel\" \"trayer\")"' ||
    fail "trayer did not go"
start_tray
wait_for 100 has_icon || fail "the icon did not come back after the tray host restarted"
if [ -n "$grab" ]; then
    wait_for 50 icon_is good || fail "after the tray host restart the icon shows $(icon_state)"
fi
echo "tray host restart: the icon is back"

rss_kb=$(awk '/VmRSS/ { print $2 }' "/proc/$app_pid/status")
echo "resident memory: $((rss_kb / 1024)) MiB ($rss_kb kB)"
if [ -n "${NETPANEL_IDLE_SECONDS:-}" ]; then
    ticks=$(getconf CLK_TCK)
    before=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
    sleep "$NETPANEL_IDLE_SECONDS"
    after=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
    echo "CPU over ${NETPANEL_IDLE_SECONDS} s idle: $(awk -v t=$((after - before)) -v hz="$ticks" \
        -v s="$NETPANEL_IDLE_SECONDS" 'BEGIN { printf "%.3f", 100 * t / hz / s }') % of a core"
fi

# Exit from the tray menu ends the process with 0.
read -r x y < <(icon_centre)
xdotool mousemove "$x" "$y" click 3
menu_window() {
    xwininfo -root -tree | awk '/\("netpanel" "netpanel"\)/ && !/Norvo/ && !/22x22/ { print $1; f = 1; exit } END { exit !f }'
}
wait_for 50 menu_window || fail "the tray menu did not open"
menu=$(menu_window)
read -r mx my < <(xwininfo -id "$menu" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x + int(w / 2), y + int(h / 2) }')
xdotool mousemove "$mx" "$my" click 1
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Exit did not end netpanel"
wait "$app_pid"
status=$?
[ "$status" = 0 ] || fail "netpanel ended with $status after Exit"
echo "tray menu Exit: status 0"

# The profile the join stored is in the store the command line shares, and it is the current one.
if [ -n "$netpanelctl" ]; then
    profiles=$("$netpanelctl" --home "$NETPANEL_HOME" --json profiles list) ||
        fail "netpanelctl profiles list failed"
    "$python" - "$profiles" <<'PY' || fail "store after Join: $profiles"
import json, sys
rows = json.loads(sys.argv[1])
rows = rows.get("profiles", rows) if isinstance(rows, dict) else rows
joined = [r for r in rows if r["name"] == '<Infra> "Lobby"']
assert len(joined) == 1 and joined[0]["ssid"] == "Lobby" and joined[0]["network_mode"] == 1, rows
assert joined[0]["current"], rows
print(f"store after Join: {joined[0]['name']} (ssid {joined[0]['ssid']}, current)")
PY
fi
echo "PASS"
