#!/usr/bin/python3
"""Reads the running netpanel through the accessibility bus, as a screen reader does: the sheet's
tabs in order, then the About page's fields after selecting its tab. Exits non-zero on a mismatch."""
import sys
import time

import pyatspi

EXPECTED_TABS = ["Configuration", "Site Survey", "About"]
EXPECTED_FIELDS = {"MAC Address:": "00:0B:6B:12:34:56", "Utility Date:": "Sep 21 2004"}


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
    return 0


if __name__ == "__main__":
    sys.exit(main())
