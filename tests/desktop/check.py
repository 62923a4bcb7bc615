"""One file manager, run for real with the Glyphset extension, inside the
private D-Bus session and throw-away home that run.sh made for it:

    check.py FM FOLDER EXPECTED.json MODULE SLOW_MODULE MANY EXPECTED-MANY.json [SCREENSHOT.png]

1. Opens FOLDER in list view with the Glyphset column shown, through the
   file manager's own settings, and reads what every cell shows: through
   the accessibility tree where the toolkit exposes cells (Nemo and Caja,
   GTK 3), from a screenshot with OCR where it does not (GNOME Files 43,
   whose GTK 4 column view exposes rows without cells).  Fails unless each
   file's cell equals its label in EXPECTED.json (what glyphset printed)
   and the cells of FOLDER's subfolder "folder" and FIFO "pipe" are empty.
2. Opens it again with a module that does not exist: every cell empty, and
   the reason in the file manager's output.
3. Opens it again with SLOW_MODULE, whose every answer takes seconds, and
   fails unless the window keeps answering accessibility requests (served
   on its main loop) within a second while those answers are outstanding.
4. Opens MANY (5,000 files) and fails unless every file is labelled as in
   EXPECTED-MANY.json within READ_SECONDS and, sorted by the column, in
   rows grouped by label, with the window answering within a second
   meanwhile; prints how long the labels took and the slowest answer.
   GNOME Files exposes only the rows it has made, about 200 around what is
   on screen: those are checked the same way.

With SCREENSHOT, the window of step 1 is saved there as well."""
import difflib
import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools", "desktop"))
import worker  # noqa: E402  the column's names, as the extensions know them

# Each file manager: its program, where its binding looks for extensions in
# a home, its settings, and its application name on the accessibility bus.
# GNOME Files names its visible columns by the column's name, the others by
# its attribute.
FILE_MANAGERS = {
    "nautilus": {
        "extensions": ".local/share/nautilus-python/extensions",
        "settings": [
            ("org.gnome.nautilus.preferences", "default-folder-viewer", "list-view"),
            ("org.gnome.nautilus.list-view", "default-visible-columns", f"['name', 'size', '{worker.NAME}']"),
            ("org.gnome.nautilus.list-view", "default-zoom-level", "small"),
            ("org.gnome.nautilus.window-state", "initial-size", "(1000, 1180)"),
        ],
        "application": "org.gnome.Nautilus",
    },
    "nemo": {
        "extensions": ".local/share/nemo-python/extensions",
        "settings": [
            ("org.nemo.preferences", "default-folder-viewer", "list-view"),
            ("org.nemo.list-view", "default-visible-columns", f"['name', 'size', '{worker.ATTRIBUTE}']"),
            ("org.nemo.window-state", "geometry", "1000x1180+0+0"),
        ],
        "application": "nemo",
    },
    "caja": {
        "extensions": ".local/share/caja-python/extensions",
        "settings": [
            ("org.mate.caja.preferences", "default-folder-viewer", "list-view"),
            ("org.mate.caja.list-view", "default-visible-columns", f"['name', 'size', '{worker.ATTRIBUTE}']"),
            ("org.mate.caja.window-state", "geometry", "1000x1180+0+0"),
        ],
        "application": "caja",
    },
}
READ_SECONDS = 40
RESPONSIVE_SECONDS = 1.0
SLOW_WATCH_SECONDS = 5
# What is never asked about, beside the samples: its cell stays empty.
NOT_FILES = {"folder": "", "pipe": ""}
UNKNOWN = "unknown"


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr, flush=True)
    sys.exit(1)


def wait(seconds):
    """Sleeps while the accessibility library hears of new applications and
    windows: what it knows is only kept up to date by its main loop."""
    context = GLib.MainContext.default()
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        while context.iteration(False):
            pass
        time.sleep(0.05)


def start(fm, folder, module):
    environment = dict(os.environ, GLYPHSET_MODULE=module)
    log = open(os.path.join(os.environ["HOME"], f"{fm}.log"), "ab")
    return subprocess.Popen([fm, folder], env=environment, stdout=log, stderr=subprocess.STDOUT)


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clear_cache()  # the list of applications is read anew
    for app in desktop:
        if app is not None and app.name == name:
            return app
    return None


def window(fm, deadline):
    while time.monotonic() < deadline:
        app = application(FILE_MANAGERS[fm]["application"])
        if app is not None and app.childCount > 0:
            return app.getChildAtIndex(0)
        wait(0.3)
    seen = [app.name for app in pyatspi.Registry.getDesktop(0) if app is not None]
    fail(f"{fm} showed no window on the accessibility bus (it shows {', '.join(seen) or 'no application'})")


def cell_text(cell):
    if cell.name:
        return cell.name
    for index in range(cell.childCount):
        child = cell.getChildAtIndex(index)
        if child is not None and child.name:
            return child.name
    return ""


def list_view(frame):
    """The list view's table and the indexes of its Name and Glyphset
    columns, once it has both."""
    table = pyatspi.findDescendant(frame, lambda a: a.getRole() in (pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE)
                                   and a.name == "List View")
    if table is None:
        return None
    grid = table.queryTable()
    headers = [grid.getColumnHeader(column).name for column in range(grid.nColumns)]
    if worker.LABEL not in headers or "Name" not in headers:
        return None
    return grid, headers.index("Name"), headers.index(worker.LABEL)


def read_table(frame):
    """{file name: cell text} from a GTK 3 list view."""
    view = list_view(frame)
    if view is None:
        return {}
    grid, name_column, label_column = view
    return {cell_text(grid.getAccessibleAt(row, name_column)): cell_text(grid.getAccessibleAt(row, label_column))
            for row in range(grid.nRows)}


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)


def read_picture(picture, names):
    """{file name: cell text} from a screenshot of a list view: the words in
    the column under the Glyphset heading, matched by height to the file
    names beside them.  Names are matched to the nearest expected one;
    labels must be read exactly."""
    clear = picture + ".ocr.png"
    # The labels are grey on white: three times larger, then black on white.
    subprocess.run(["convert", picture, "-colorspace", "Gray", "-resize", "300%", "-threshold", "75%", clear],
                   check=True)
    tsv = subprocess.run(["tesseract", clear, "-", "--psm", "11", "tsv"], check=True, capture_output=True,
                         text=True).stdout
    words = []
    for line in tsv.splitlines()[1:]:
        fields = line.split("\t")
        if len(fields) == 12 and fields[11].strip():
            left, top, _, height = map(int, fields[6:10])
            words.append((fields[11].strip(), left, top + height / 2))
    heading = [w for w in words if w[0] == worker.LABEL]
    if not heading:
        return {}
    column_left = heading[-1][1] - 30
    cells = {}
    # A name may be read as two words ("letter." "rtf"): each word and each
    # pair of neighbours in a row is a candidate.
    for index, (word, left, middle) in enumerate(words):
        if left >= column_left:
            continue
        candidates = [word]
        if index + 1 < len(words) and abs(words[index + 1][2] - middle) < 25:
            candidates.append(word + words[index + 1][0])
        for candidate in candidates:
            best = difflib.get_close_matches(candidate, names, n=1, cutoff=0.85)
            if best:
                row = [w for w in words if w[1] >= column_left and abs(w[2] - middle) < 25]
                cells[best[0]] = " ".join(w[0] for w in row)
    return cells


def read_cells(fm, frame, names, picture):
    if fm == "nautilus":
        screenshot(picture)
        return read_picture(picture, names)
    return read_table(frame)


def check_labels(fm, folder, expected, module, keep, what="glyphset's label"):
    names = sorted(expected)
    process = start(fm, folder, module)
    try:
        deadline = time.monotonic() + READ_SECONDS
        frame = window(fm, deadline)
        picture = os.path.join(os.environ["HOME"], f"{fm}.png")
        cells = {}
        while time.monotonic() < deadline:
            cells = read_cells(fm, frame, names, picture)
            if all(cells.get(name) == expected[name] for name in names):
                break
            wait(1)
        if keep:
            wait(2)  # for the picture, the window settles after the last answer
            screenshot(picture)
            subprocess.run(["cp", picture, keep], check=True)
    finally:
        stop(process)
    wrong = [f"{name}: shows {cells.get(name, '(no row)')!r}, not {expected[name]!r}" for name in names
             if cells.get(name) != expected[name]]
    if wrong:
        fail(f"{fm}'s Glyphset column does not show {what}:\n  " + "\n  ".join(wrong))
    print(f"{fm}: the Glyphset column shows {what} for all {len(names)} rows", flush=True)


def check_missing(fm, folder, names):
    missing = os.path.join(os.environ["HOME"], "no-such-module.wdx")
    check_labels(fm, folder, dict.fromkeys(names, ""), missing, None, "an empty cell without a module")
    with open(os.path.join(os.environ["HOME"], f"{fm}.log"), encoding="utf-8", errors="replace") as log:
        if not any("column stays empty" in line and missing in line for line in log):
            fail(f"{fm}'s output does not say why the column stays empty without a module")


def check_responsive(fm, folder, module):
    log_name = os.path.join(os.environ["HOME"], f"{fm}.log")
    earlier = os.path.getsize(log_name) if os.path.exists(log_name) else 0
    process = start(fm, folder, module)
    try:
        frame = window(fm, time.monotonic() + READ_SECONDS)
        slowest = 0.0
        until = time.monotonic() + SLOW_WATCH_SECONDS
        while time.monotonic() < until:
            asked = time.monotonic()
            try:
                frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            except GLib.Error as error:
                stop(process)
                fail(f"{fm}'s window did not answer while the column waited for a slow module ({error.message})")
            slowest = max(slowest, time.monotonic() - asked)
            wait(0.1)
    finally:
        stop(process)
    # A window that never asked the module answers at once: the check means
    # something only with the slow module loaded.
    with open(log_name, encoding="utf-8", errors="replace") as log:
        log.seek(earlier)
        empty = [line for line in log if "column stays empty" in line]
    if empty:
        fail(f"{fm} did not load the slow module: {empty[-1].strip()}")
    if slowest > RESPONSIVE_SECONDS:
        fail(f"{fm}'s window took {slowest:.2f} s to answer while the column waited for a slow module")
    print(f"{fm}: with a module that takes seconds per file, the window answered within {slowest * 1000:.0f} ms",
          flush=True)


def label_runs(rows):
    """The labels of (name, label) rows as they follow one another, one entry
    for each run of equal labels: sorted by the column, one per label."""
    return [label for index, (_, label) in enumerate(rows) if index == 0 or rows[index - 1][1] != label]


def check_many(fm, folder, expected, module):
    """Every row is read until none shows Nemo's and Caja's "unknown" (a
    file never asked about) and only the files labelled "" show an empty
    cell; then the folder is sorted by the column, as a user would sort it,
    and the labels must come in one group each."""
    process = start(fm, folder, module)
    try:
        deadline = time.monotonic() + READ_SECONDS
        frame = window(fm, deadline)
        opened = time.monotonic()
        view = None
        while view is None and time.monotonic() < deadline:
            view = list_view(frame)
            wait(0.1)
        if view is None:
            fail(f"{fm} shows no list view with the {worker.LABEL} column")
        grid, name_column, label_column = view
        slowest = 0.0
        filled = None
        empty = list(expected.values()).count("")
        while time.monotonic() < deadline:
            # One request timed: the window's answer, as a click would wait for it.
            asked = time.monotonic()
            rows = grid.nRows
            slowest = max(slowest, time.monotonic() - asked)
            if rows == len(expected):
                shown = [cell_text(grid.getAccessibleAt(row, label_column)) for row in range(rows)]
                if UNKNOWN not in shown and shown.count("") == empty:
                    filled = time.monotonic() - opened
                    break
            wait(0.05)
        listed = []
        if filled is not None:
            grid.getColumnHeader(label_column).queryAction().doAction(0)  # a click on the heading
            wait(1)
            listed = [(cell_text(grid.getAccessibleAt(row, name_column)),
                       cell_text(grid.getAccessibleAt(row, label_column))) for row in range(grid.nRows)]
    finally:
        stop(process)
    if filled is None:
        fail(f"{fm} did not label all {len(expected)} files of a folder within {READ_SECONDS} s")
    cells = dict(listed)
    wrong = [name for name in expected if cells.get(name) != expected[name]]
    if wrong:
        fail(f"{fm} shows {len(wrong)} of {len(expected)} files unlike glyphset, e.g. {wrong[0]}: "
             f"{cells.get(wrong[0], '(no row)')!r}, not {expected[wrong[0]]!r}")
    runs = label_runs(listed)
    if len(runs) != len(set(runs)):
        fail(f"{fm}, sorted by the column, does not group the labels: {' '.join(runs[:20])}")
    print(f"{fm}: all {len(expected)} files of a folder labelled {filled:.1f} s after the window showed, sorted "
          f"into {len(runs)} groups; the window answered within {slowest * 1000:.0f} ms meanwhile", flush=True)
    # The times are figures to read, not a goal to pass: only a window that
    # stops answering fails, as with the slow module.
    if slowest > RESPONSIVE_SECONDS:
        fail(f"{fm}'s window took {slowest:.2f} s to answer while a folder of {len(expected)} files was labelled")


def column_view(frame):
    """GNOME Files' list (a GTK 4 column view): its heading titles, and the
    rows it has made, {file name: label} in order, with the Name and
    Glyphset columns' indexes; None until it has both columns."""
    view = pyatspi.findDescendant(frame, lambda a: a.getRoleName() == "tree table" and a.name == "GtkColumnView")
    if view is None or view.childCount < 2:
        return None

    def text(cell):
        label = pyatspi.findDescendant(cell, lambda a: a.getRole() == pyatspi.ROLE_LABEL)
        return label.name if label is not None and label.name != "GtkLabel" else ""

    titles = view.getChildAtIndex(0)
    headers = [text(titles.getChildAtIndex(index)) for index in range(titles.childCount)]
    if worker.LABEL not in headers or "Name" not in headers:
        return None
    name_column, label_column = headers.index("Name"), headers.index(worker.LABEL)
    rows = view.getChildAtIndex(1)
    shown = []
    for index in range(rows.childCount):
        row = rows.getChildAtIndex(index)
        if row is not None and row.childCount > max(name_column, label_column):
            shown.append((text(row.getChildAtIndex(name_column)), text(row.getChildAtIndex(label_column))))
    return titles.getChildAtIndex(label_column), shown


def check_many_made_rows(fm, folder, expected, module):
    """GNOME Files makes rows only around what is on screen (about 200 of
    5,000) and exposes only those: once each shows its label, a click on
    the heading sorts the folder by the column, and the rows it then shows
    must be grouped by label, each as glyphset labels it."""
    process = start(fm, folder, module)
    try:
        deadline = time.monotonic() + READ_SECONDS
        frame = window(fm, deadline)
        opened = time.monotonic()
        slowest = 0.0
        labelled = None
        while time.monotonic() < deadline:
            asked = time.monotonic()
            frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            slowest = max(slowest, time.monotonic() - asked)
            view = column_view(frame)
            if view and view[1] and all(expected.get(name) == label for name, label in view[1]):
                labelled = time.monotonic() - opened
                break
            wait(0.1)
        if labelled is None:
            fail(f"{fm} did not label the rows it shows of a {len(expected)}-file folder within {READ_SECONDS} s")
        title = view[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        pyatspi.Registry.generateMouseEvent(title.x + title.width // 2, title.y + title.height // 2,
                                            pyatspi.MOUSE_B1C)
        wait(2)
        shown = column_view(frame)[1]
    finally:
        stop(process)
    wrong = [f"{name}: {label!r}" for name, label in shown if expected.get(name) != label]
    runs = label_runs(shown)
    if wrong or len(runs) != len(set(runs)) or len(shown) < 50:
        fail(f"{fm}, sorted by the column, shows {len(shown)} rows in groups {' '.join(runs[:20])}; unlike glyphset: "
             f"{', '.join(wrong[:5]) or 'none'}")
    print(f"{fm}: the {len(shown)} rows it made of {len(expected)} files were labelled {labelled:.1f} s after the "
          f"window showed and, sorted by the column, come in {len(runs)} groups; the window answered within "
          f"{slowest * 1000:.0f} ms meanwhile", flush=True)


def read_expected(path):
    with open(path, encoding="utf-8") as source:
        return {os.path.basename(entry["path"]): entry["label"] for entry in map(json.loads, source)}


def main():
    fm, folder, expected_file, module, slow_module, many, expected_many_file = sys.argv[1:8]
    keep = sys.argv[8] if len(sys.argv) > 8 else None
    expected = dict(read_expected(expected_file), **NOT_FILES)
    expected_many = read_expected(expected_many_file)
    home = os.environ["HOME"]
    for schema, key, value in FILE_MANAGERS[fm]["settings"]:
        subprocess.run(["gsettings", "set", schema, key, value], check=True)
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "toolkit-accessibility", "true"], check=True)
    extensions = os.path.join(home, FILE_MANAGERS[fm]["extensions"])
    os.makedirs(extensions, exist_ok=True)
    os.symlink(os.path.join(SOURCE, "tools", "desktop", f"{fm}.py"), os.path.join(extensions, "glyphset.py"))
    # The accessibility bus and its registry are up before the file manager
    # looks for them.
    pyatspi.Registry.getDesktop(0)
    wait(1)
    check_labels(fm, folder, expected, module, keep)
    check_missing(fm, folder, expected)
    check_responsive(fm, folder, slow_module)
    if fm == "nautilus":
        check_many_made_rows(fm, many, expected_many, module)
    else:
        check_many(fm, many, expected_many, module)


if __name__ == "__main__":
    main()
