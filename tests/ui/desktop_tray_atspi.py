#!/usr/bin/python3
"""Reads and drives the running netpanel through the accessibility bus, as a screen reader or an
automation tool does: the sheet's tabs in order, the Site Survey's networks on the channels the demo
machine puts them on, the About page's fields; then Join on the open network "Lobby": the new
profile is stored and applied, the Configuration page comes to the front and its state line shows
the association. Exits non-zero on a mismatch.

Environment: NETPANEL_X_GRAB (the x_window_grab tool) and NETPANEL_SCREENSHOT_DIR, when both are
set, save pictures of the sheet before and after Join."""
import os
import subprocess
import sys
import time

import pyatspi

EXPECTED_TABS = ["Configuration", "Site Survey", "About"]
EXPECTED_FIELDS = {"MAC Address:": "00:0B:6B:12:34:56", "Utility Date:": "Sep 21 2004"}
# The demo machine's networks in range (the hidden one is never listed) and their channels.
EXPECTED_CHANNELS = {"Lobby": "1", "Workshop": "6", "HomeNet": "11", "CorpNet": "6", "Gamers": "3"}
JOIN_SSID = "Lobby"
JOINED_PROFILE = '<Infra> "Lobby"'
ASSOCIATED_STATE = "<Infrastructure> - Lobby - 00:0F:66:00:00:01"
SHEET_TITLE = "Norvo N-510 PCI Adapter Utility"


def find(node, predicate, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if predicate(node):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), predicate, depth + 1)
            if found is not None:
                return found
    except Exception:  # a node that went away while we walked
        return None
    return None


def netpanel_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "netpanel":
            return app
    return None


def retry(what, seconds=15):
    end = time.time() + seconds
    while time.time() < end:
        value = what()
        if value is not None:
            return value
        time.sleep(0.3)
    return None


def grab_sheet(name):
    """Saves a picture of the sheet as NAME.png when the grab tool and folder are given."""
    tool, folder = os.environ.get("NETPANEL_X_GRAB"), os.environ.get("NETPANEL_SCREENSHOT_DIR")
    if not tool or not folder:
        return
    os.makedirs(folder, exist_ok=True)
    time.sleep(0.5)  # let the window finish drawing
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", SHEET_TITLE],
                             capture_output=True, text=True).stdout.split()
    if not windows:
        print("no sheet window to grab for", name)
        return
    path = os.path.join(folder, name + ".png")
    subprocess.run([tool, windows[0], path], check=False)
    print("screenshot:", path)


def table_rows(table):
    """The rows of an accessible table as lists of cell names."""
    rows = []
    for r in range(table.nRows):
        rows.append([table.getAccessibleAt(r, c).name for c in range(table.nColumns)])
    return rows


def check_channels(table):
    """Every expected network is listed once, on its real channel; None when they all are."""
    rows = table_rows(table)
    listed = {row[0]: row[2] for row in rows}
    if len(rows) != len(EXPECTED_CHANNELS) or listed != EXPECTED_CHANNELS:
        return f"rows {rows}"
    return None


def showing(app, role, name):
    """The control with this role and name when it is on screen (its page is the active one)."""
    node = find(app, lambda n: n.getRole() == role and n.name == name and
                n.getState().contains(pyatspi.STATE_SHOWING))
    return node


def join_lobby(app, pages, networks):
    """Selects the Lobby row and presses Join; checks the page switch and the state line."""
    survey = [page for page in pages if page.name == "Site Survey"][0]
    survey.queryAction().doAction(0)
    join = retry(lambda: showing(app, pyatspi.ROLE_PUSH_BUTTON, "Join"), 5)
    if join is None:
        print("the Site Survey page did not come to the front")
        return 1
    table = networks.queryTable()
    rows = table_rows(table)
    names = [row[0] for row in rows]
    if JOIN_SSID not in names:
        print("no row", JOIN_SSID, "in", names)
        return 1
    row = names.index(JOIN_SSID)
    if not table.addRowSelection(row) or not table.isRowSelected(row):
        print("the", JOIN_SSID, "row cannot be selected")
        return 1
    print(f"selected row {row}: {' | '.join(rows[row])}")
    grab_sheet("desktop-site-survey")

    def state_text():
        field = find(app, lambda n: n.name == "State:" and
                     n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
        return field.queryText().getText(0, -1) if field is not None else None

    # With no profile stored the adapter has no link yet: the association below is the join's.
    if state_text() == ASSOCIATED_STATE:
        print("the state line shows the association before Join")
        return 1

    join.queryAction().doAction(0)
    panel = retry(lambda: showing(app, pyatspi.ROLE_PANEL, "Profile"), 10)
    profile = find(panel, lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX) if panel else None
    if profile is None or showing(app, pyatspi.ROLE_PUSH_BUTTON, "Join") is not None:
        print("the Configuration page did not come to the front after Join")
        return 1
    print("Join: the Configuration page is active")

    shown = combo_text(profile)
    if shown != JOINED_PROFILE:
        print(f"profile shown after Join: {shown!r}, expected {JOINED_PROFILE!r}")
        return 1
    print(f"Join: the profile list shows {shown}")

    state = retry(lambda: state_text() if state_text() == ASSOCIATED_STATE else None, 20)
    if state is None:
        print(f"state line: {state_text()!r}, expected {ASSOCIATED_STATE!r}")
        return 1
    print(f"Join: state line {state}")
    grab_sheet("desktop-after-join")
    return 0


def combo_text(combo):
    """The text a combo box shows: that of the edit field inside it, else its name (which a
    combo box without an accessible name of its own takes from its current item)."""
    edit = find(combo, lambda n: n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
    text = edit.queryText().getText(0, -1) if edit is not None else ""
    return text or combo.name


def main():
    app = retry(netpanel_app)
    if app is None:
        print("netpanel is not on the accessibility bus")
        return 1
    tabs = retry(lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST))
    if tabs is None:
        print("no page tab list")
        return 1
    pages = [tabs.getChildAtIndex(i) for i in range(tabs.childCount)]
    names = [page.name for page in pages if page.getRole() == pyatspi.ROLE_PAGE_TAB]
    if names != EXPECTED_TABS:
        print("tabs:", names)
        return 1
    print("tabs through AT-SPI:", ", ".join(names))
    # The network list exposes its rows and columns.
    survey = [page for page in pages if page.name == "Site Survey"][0]
    survey.queryAction().doAction(0)
    table_roles = (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE)
    networks = retry(lambda: find(app, lambda n: n.getRole() in table_roles))
    if networks is None:
        print("no network list")
        return 1
    table = networks.queryTable()
    headers = [table.getColumnDescription(c) or table.getColumnHeader(c).name
               for c in range(table.nColumns)]
    if table.nColumns != 7 or headers[0] != "ESSID" or table.nRows < 1:
        print("network list:", table.nRows, "rows,", headers)
        return 1
    first = table.getAccessibleAt(0, 0).name
    print(f"network list through AT-SPI: {table.nRows} rows, columns {', '.join(headers)}; "
          f"first {first}")
    # The demo's adapter keeps a band and channel word in the frequency field; the list must
    # still show the channel each network is on.
    mismatch = None
    for _ in range(20):
        mismatch = check_channels(networks.queryTable())
        if mismatch is None:
            break
        time.sleep(0.5)
    if mismatch is not None:
        print("network channels:", mismatch)
        return 1
    print("channels through AT-SPI:",
          ", ".join(f"{ssid} {channel}" for ssid, channel in EXPECTED_CHANNELS.items()))
    about = [page for page in pages if page.name == "About"][0]
    action = about.queryAction()
    if action.nActions < 1 or not action.doAction(0):
        print("the About tab cannot be pressed")
        return 1
    for label, expected in EXPECTED_FIELDS.items():
        field = retry(lambda: find(app, lambda n, label=label: n.name == label and
                                   n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)))
        if field is None:
            print("no field named", label)
            return 1
        text = field.queryText().getText(0, -1)
        if text != expected:
            print(f"{label}: {text!r}, expected {expected!r}")
            return 1
        print(f"About through AT-SPI: {label} = {text}")
    return join_lobby(app, pages, networks)


if __name__ == "__main__":
    sys.exit(main())
