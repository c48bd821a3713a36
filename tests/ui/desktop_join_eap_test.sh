#!/usr/bin/env bash
# The real netpanel on a real X server joins the demo's WPA-EAP network "CorpNet" through the
# accessibility bus: Site Survey, Join, the security sheet filled with PEAP credentials, OK; the
# state line goes through the authentication states to the connection, and the command line then
# lists the stored profile as the current one. Exit 77 (skipped) when the desktop tools are absent.
#
# usage: desktop_join_eap_test.sh NETPANEL_BINARY NETPANELCTL [SCREENSHOT_DIR [X_WINDOW_GRAB]]
set -uo pipefail

netpanel=${1:?usage: desktop_join_eap_test.sh NETPANEL_BINARY NETPANELCTL [SCREENSHOT_DIR [X_WINDOW_GRAB]]}
netpanelctl=${2:?usage: desktop_join_eap_test.sh NETPANEL_BINARY NETPANELCTL [SCREENSHOT_DIR [X_WINDOW_GRAB]]}
screenshots=${3:-}
grab=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
source "$here/desktop_harness.sh"

start_tray
export XDG_RUNTIME_DIR="$work/run" NETPANEL_HOME="$work/home"
mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$NETPANEL_HOME"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset NETPANEL_MACHINE NETPANEL_DRIVER NETPANEL_OS

"$netpanel" >"$work/netpanel.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
wait_for 150 has_icon || fail "no netpanel icon in the tray ($(cat "$work/netpanel.log"))"
read -r x y < <(icon_centre)
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
wait_for 50 sheet_visible || fail "a double click on the tray icon did not show the sheet"

NETPANEL_X_GRAB="$grab" NETPANEL_SCREENSHOT_DIR="$screenshots" PYTHONPATH="$here" \
    "$python" "$here/desktop_join_eap_atspi.py" || fail "join CorpNet through the accessibility bus"

# The stored profile, read by the command line while netpanel still runs.
profiles=$("$netpanelctl" --home "$NETPANEL_HOME" --json profiles list) ||
    fail "netpanelctl profiles list failed"
"$python" - "$profiles" <<'PY' || fail "store after the join: $profiles"
import json, sys
rows = json.loads(sys.argv[1])
rows = rows.get("profiles", rows) if isinstance(rows, dict) else rows
joined = [r for r in rows if r["name"] == '<Infra> "CorpNet"']
assert len(joined) == 1 and joined[0]["ssid"] == "CorpNet" and joined[0]["current"], rows
print("store after the join:", json.dumps(joined[0]))
PY
"$netpanelctl" --home "$NETPANEL_HOME" profiles list
echo "PASS"
