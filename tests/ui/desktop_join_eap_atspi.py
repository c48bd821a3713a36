#!/usr/bin/python3
"""Joins the demo's WPA-EAP network through the accessibility bus, as an automation tool does: on
the Site Survey select CorpNet and press Join; the security sheet opens on the offer (WPA, 802.1X,
automatic keys); pick PEAP in the EAP list by its name, type the credentials on the Certification
page and press OK. The profile is then stored and applied, the Configuration page comes to the
front and its state line goes through the authentication states to the connection. Exits non-zero
on a mismatch.

Environment: NETPANEL_X_GRAB and NETPANEL_SCREENSHOT_DIR, when both are set, save pictures of the
sheet filled in and of the result."""
import os
import subprocess
import sys
import time

import pyatspi

from desktop_tray_atspi import (SHEET_TITLE, combo_text, find, netpanel_app, retry, showing,
                                table_rows)

JOIN_SSID = "CorpNet"
JOINED_PROFILE = '<Infra> "CorpNet"'
SECURITY_TITLE = "Privacy Configuration"
IDENTITY, PASSWORD, DOMAIN = "demo", "demo-password", "CORP"
AUTH_STATES = ("Start 802.1x authentication...", "Authenticating...")
CONNECTED_STATE = "<Infrastructure> - CorpNet - 00:0F:66:00:00:04"


def grab(title, name):
    """Saves a picture of the visible window with this title as NAME.png."""
    tool, folder = os.environ.get("NETPANEL_X_GRAB"), os.environ.get("NETPANEL_SCREENSHOT_DIR")
    if not tool or not folder:
        return
    os.makedirs(folder, exist_ok=True)
    time.sleep(0.3)  # let the window finish drawing
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                             capture_output=True, text=True).stdout.split()
    if not windows:
        print("no window", title, "to grab for", name)
        return
    path = os.path.join(folder, name + ".png")
    subprocess.run([tool, windows[-1], path], check=False)
    print("screenshot:", path)


def label_names(node):
    """The names of the labels a control is labelled by (a combo box takes its own name from its
    current entry, so its label is found only this way)."""
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def labelled(root, role, label):
    """The control on screen with this role, named LABEL or labelled by a label of that name."""
    return find(root, lambda n: n.getRole() == role and
                n.getState().contains(pyatspi.STATE_SHOWING) and
                (n.name == label or label in label_names(n)))


def press_tab(root, name):
    tab = find(root, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB and n.name == name)
    return tab is not None and tab.queryAction().doAction(0)


def list_entries(combo):
    """The names of a combo box's entries, from the list inside it."""
    lst = find(combo, lambda n: n.getRole() == pyatspi.ROLE_LIST)
    if lst is None:
        return []
    return [lst.getChildAtIndex(i).name for i in range(lst.childCount)]


def pick(combo, entry):
    """Makes ENTRY, found by its accessible name, the combo box's current one: through the
    selection interface where the toolkit offers it, else as a user does, opening the list with
    the box's action and clicking the entry where the bus says it is. True when it shows ENTRY."""
    entries = list_entries(combo)
    if entry not in entries:
        print(f"no entry {entry!r} in {entries}")
        return False
    if combo_text(combo) == entry:
        return True
    try:
        if combo.querySelection().selectChild(entries.index(entry)):
            if retry(lambda: True if combo_text(combo) == entry else None, 2):
                return True
    except NotImplementedError:
        pass
    action = combo.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if not names:
        print("the list has no action to open it")
        return False
    action.doAction(names.index("showMenu") if "showMenu" in names else 0)
    lst = find(combo, lambda n: n.getRole() == pyatspi.ROLE_LIST)
    if not retry(lambda: True if lst.getState().contains(pyatspi.STATE_SHOWING) else None, 3):
        print("the list did not open; actions", names)
        return False
    item = lst.getChildAtIndex(entries.index(entry))
    box = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=False)
    return retry(lambda: True if combo_text(combo) == entry else None, 3) is not None


def set_text(root, label, text):
    def enabled():
        field = (labelled(root, pyatspi.ROLE_TEXT, label) or
                 labelled(root, pyatspi.ROLE_PASSWORD_TEXT, label))
        return field if field is not None and field.getState().contains(pyatspi.STATE_ENABLED) \
            else None
    field = retry(enabled, 5)
    if field is None:
        print("no enabled field", label)
        return False
    field.queryEditableText().setTextContents(text)
    return True


def join_corpnet(app):
    tabs = retry(lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST))
    if tabs is None or not press_tab(tabs, "Site Survey"):
        print("no Site Survey tab")
        return None
    join = retry(lambda: showing(app, pyatspi.ROLE_PUSH_BUTTON, "Join"), 5)
    table_roles = (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE)
    networks = retry(lambda: find(app, lambda n: n.getRole() in table_roles))
    if join is None or networks is None:
        print("the Site Survey page did not come to the front")
        return None
    table = networks.queryTable()
    names = [row[0] for row in table_rows(table)]
    if JOIN_SSID not in names:
        print("no row", JOIN_SSID, "in", names)
        return None
    row = names.index(JOIN_SSID)
    if not table.addRowSelection(row) or not table.isRowSelected(row):
        print("the", JOIN_SSID, "row cannot be selected")
        return None
    join.queryAction().doAction(0)
    sheet = retry(lambda: find(app, lambda n: n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME)
                               and n.name == SECURITY_TITLE and
                               n.getState().contains(pyatspi.STATE_SHOWING)), 10)
    if sheet is None:
        print(f"Join on {JOIN_SSID} did not open {SECURITY_TITLE!r}")
        return None
    print(f"Join on {JOIN_SSID}: {SECURITY_TITLE!r} opens")
    return sheet


def fill_peap(sheet):
    """The Security page shows the network's offer; PEAP is picked and the credentials typed."""
    auth = labelled(sheet, pyatspi.ROLE_COMBO_BOX, "Authentication Mode:")
    dot1x = labelled(sheet, pyatspi.ROLE_CHECK_BOX, "Enable IEEE 802.1X authentication for this network")
    eap = labelled(sheet, pyatspi.ROLE_COMBO_BOX, "EAP Type:")
    if auth is None or dot1x is None or eap is None:
        print("the Security page lacks its controls:")
        dump(sheet)
        return False
    offer = (combo_text(auth), dot1x.getState().contains(pyatspi.STATE_CHECKED))
    if offer != ("WPA", True):
        print("Security page on the WPA-EAP offer:", offer)
        return False
    if not pick(eap, "PEAP"):
        print("PEAP cannot be picked: the EAP list shows", combo_text(eap))
        return False
    print("Security page: WPA, 802.1X on, EAP type", combo_text(eap))
    grab(SECURITY_TITLE, "desktop-eap-sheet-security")
    if not press_tab(sheet, "Certification"):
        print("no Certification tab")
        return False
    # The network's server checks the domain PEAP names, given as the server name, which the
    # page takes only with the certificate authority check on.
    verify = retry(lambda: labelled(sheet, pyatspi.ROLE_CHECK_BOX, "Verify Certificate Authority"), 5)
    if verify is None:
        print("no Verify Certificate Authority box")
        return False
    if not verify.getState().contains(pyatspi.STATE_CHECKED):
        verify.queryAction().doAction(0)
    if not retry(lambda: True if verify.getState().contains(pyatspi.STATE_CHECKED) else None, 3):
        print("the Verify Certificate Authority box cannot be ticked")
        return False
    if not (set_text(sheet, "User Name:", IDENTITY) and set_text(sheet, "Password:", PASSWORD) and
            set_text(sheet, "Server Name:", DOMAIN)):
        return False
    print("Certification page: user name, password and server name typed")
    return True


def dump(node, depth=0):
    if depth > 12:
        return
    print("  " * depth, node.getRoleName(), repr(node.name), node.getState().contains(pyatspi.STATE_SHOWING))
    for i in range(node.childCount):
        dump(node.getChildAtIndex(i), depth + 1)


def state_text(app):
    field = find(app, lambda n: n.name == "State:" and
                 n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
    return field.queryText().getText(0, -1) if field is not None else None


def main():
    app = retry(netpanel_app)
    if app is None:
        print("netpanel is not on the accessibility bus")
        return 1
    sheet = join_corpnet(app)
    if sheet is None or not fill_peap(sheet):
        return 1
    grab(SECURITY_TITLE, "desktop-eap-sheet-filled")
    ok = labelled(sheet, pyatspi.ROLE_PUSH_BUTTON, "OK")
    if ok is None:
        print("no OK button")
        return 1
    ok.queryAction().doAction(0)

    # The state line from OK on: every text it shows, in order, until the connection.
    seen = []
    end = time.time() + 30
    while time.time() < end:
        text = state_text(app)
        if text is not None and (not seen or seen[-1] != text):
            seen.append(text)
        if text == CONNECTED_STATE:
            break
        time.sleep(0.05)
    print("state line after OK:", " -> ".join(repr(t) for t in seen))
    if not seen or seen[-1] != CONNECTED_STATE:
        print(f"no connection: expected {CONNECTED_STATE!r}")
        return 1
    if find(app, lambda n: n.name == SECURITY_TITLE and
            n.getState().contains(pyatspi.STATE_SHOWING)) is not None:
        print("the security sheet is still open")
        return 1
    auth_seen = [t for t in seen if t in AUTH_STATES]
    if auth_seen != [t for t in AUTH_STATES if t in auth_seen] or not auth_seen:
        print("the state line did not go through the authentication states")
        return 1
    panel = showing(app, pyatspi.ROLE_PANEL, "Profile")
    profile = find(panel, lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX) if panel else None
    shown = combo_text(profile) if profile is not None else None
    if shown != JOINED_PROFILE:
        print(f"profile shown after the join: {shown!r}, expected {JOINED_PROFILE!r}")
        return 1
    print(f"Configuration page: profile {shown}, state {CONNECTED_STATE}")
    grab(SHEET_TITLE, "desktop-eap-joined")
    return 0


if __name__ == "__main__":
    sys.exit(main())
