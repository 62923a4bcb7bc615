# What the three file-manager extensions share: the column's names, finding
# and loading the installed module, and asking it for a file's label on a
# small pool of threads, so that the window never waits for a disk.
#
# Each extension (nautilus.py, nemo.py, caja.py) loads this file from the
# folder it really lives in and names its file manager's interfaces; the
# three share one design, so Provider below serves them all.  The module
# decides every label: nothing here reads a file.
import ctypes
import os
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

from gi.repository import Gio, GLib

# The column, named once for all three file managers.  GNOME Files keeps
# the visible columns by NAME; the others by ATTRIBUTE.
NAME = "Glyphset"
ATTRIBUTE = "glyphset"
LABEL = "Glyphset"
DESCRIPTION = "Likely text encoding, judged from the file's first 64 bytes"

# Where the module is installed; GLYPHSET_MODULE names another file.
MODULE_PLACES = ("/usr/local/lib/glyphset/Glyphset.wdx", "/usr/lib/glyphset/Glyphset.wdx")

# Requests wait for the module on this many threads at most: enough that
# one slow file does not hold up a folder, few enough to leave the disk to
# the file manager.  The module may be called from several threads at once.
THREADS = 4

# How often the window's thread lets the workers run while answers are
# outstanding (see Worker).
YIELD_MS = 5

# As the interface defines them.
FT_STRING = 8
CONTENT_DELAYIFSLOW = 1
VALUE_SIZE = 256


def module_path():
    """The module to load, or None when none is installed."""
    named = os.environ.get("GLYPHSET_MODULE")
    if named:
        return named
    for place in MODULE_PLACES:
        if os.path.isfile(place):
            return place
    return None


class Module:
    """The loaded module and the index of its Glyphset field."""

    def __init__(self, path):
        library = ctypes.CDLL(path, mode=os.RTLD_NOW | os.RTLD_LOCAL)
        try:
            self._value = library.ContentGetValue
            supported = library.ContentGetSupportedField
        except AttributeError:
            raise OSError(f"{path} is not a content plug-in") from None
        self._value.restype = ctypes.c_int32
        self._value.argtypes = (ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32,
                                ctypes.c_int32)
        supported.restype = ctypes.c_int32
        supported.argtypes = (ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32)
        self.field = None
        name = ctypes.create_string_buffer(VALUE_SIZE)
        units = ctypes.create_string_buffer(VALUE_SIZE)
        for index in range(1024):
            kind = supported(index, name, units, VALUE_SIZE)
            if kind == 0:
                break
            if kind == FT_STRING and name.value == NAME.encode():
                self.field = index
                break
        if self.field is None:
            raise OSError(f"{path} has no text field named {NAME}")

    def label(self, path):
        """The module's label for a local file, asked as a file manager
        asks: first allowed to put off a slow answer, then for the answer
        (we are on a worker thread by then).  ctypes lets go of Python's
        lock for the call, so other threads and the window run meanwhile."""
        value = ctypes.create_string_buffer(VALUE_SIZE)
        self._value(path, self.field, 0, value, VALUE_SIZE, CONTENT_DELAYIFSLOW)
        if self._value(path, self.field, 0, value, VALUE_SIZE, 0) != FT_STRING:
            return ""
        return value.value.decode("utf-8", "replace")


class Request:
    """One file's label on its way; cancel() means it is never handed back."""

    def __init__(self):
        self._cancelled = threading.Event()

    def cancel(self):
        self._cancelled.set()

    @property
    def cancelled(self):
        return self._cancelled.is_set()


class Worker:
    """Asks the module off the window's thread and hands each label back on
    the main loop.  Without a module the column stays empty.

    The three bindings keep Python's lock on the window's thread while it
    runs the file manager's own code, so a Python thread runs only while the
    window's thread runs Python.  While answers are outstanding, a short
    timer on the main loop lets go of the lock for a moment, so that a
    worker can start a request and hand its label back; the module itself
    is called without the lock (ctypes releases it), however long it takes."""

    def __init__(self):
        self._module = None
        self._pending = 0
        self._timer = None
        self.problem = None
        self.module_path = path = module_path()
        if path is None:
            self.problem = "no module in " + " or ".join(MODULE_PLACES)
            return
        try:
            self._module = Module(path)
        except OSError as error:
            self.problem = str(error)
            return
        self._pool = ThreadPoolExecutor(max_workers=THREADS, thread_name_prefix="glyphset")

    def ask(self, path, done):
        """Starts asking about the local regular file PATH (bytes) and returns
        its Request, or None when there is nothing to ask (no module).  DONE is
        called with the label on the main loop, unless cancelled by then."""
        if self._module is None:
            return None
        request = Request()
        self._pool.submit(self._answer, request, path, done)
        self._pending += 1
        if self._timer is None:
            self._timer = GLib.timeout_add(YIELD_MS, self._let_workers_run, priority=GLib.PRIORITY_DEFAULT_IDLE)
        time.sleep(0)
        return request

    def _let_workers_run(self):
        time.sleep(0)
        if self._pending > 0:
            return True
        self._timer = None
        return False

    def _answer(self, request, path, done):
        label = ""
        if not request.cancelled:
            try:
                label = self._module.label(path)
            except Exception:  # a host never lets a failure reach the window
                label = ""

        def hand_back():
            self._pending -= 1
            if not request.cancelled:
                done(label)
            return GLib.SOURCE_REMOVE

        # Ahead of the timer above, which would otherwise always be due first.
        GLib.idle_add(hand_back, priority=GLib.PRIORITY_DEFAULT)


def local_regular_path(info):
    """The path to ask about for a file manager's file INFO, or None for what
    is never asked about: anything that is not a local file (remote places,
    the trash, archives, even when mounted through FUSE), folders and
    special files.  The type is what the file manager already knows, so
    nothing here touches the disk on the window's thread."""
    if info.get_uri_scheme() != "file" or info.get_file_type() != Gio.FileType.REGULAR:
        return None
    path = info.get_location().get_path()
    return os.fsencode(path) if path else None


# A folder is labelled whole once per this many seconds at most: opening it
# again soon after finds its files labelled already.
SWEEP_AGAIN_SECONDS = 30
# Labels handed over to the file manager per turn of the main loop, so that
# the window goes on answering while a large folder fills in.
HAND_OVER_BATCH = 100
# At most this many labels wait for the file manager to ask for them, each
# for this long: it asks soon after the invalidation, and an older label
# may be of a file changed since.
READY_LIMIT = 100_000
READY_SECONDS = 10
# A label may be there before the file manager has met its file (a large
# folder is read in batches): the file is looked for again this often, up
# to this long.
LOOK_AGAIN_MS = 100
LOOK_AGAIN_SECONDS = 30
LOOK_AGAIN_BATCH = 500


def label_folder(module_path_, folder, out):
    """Writes LABEL TAB NAME NUL to OUT for each regular file in FOLDER, as
    the module labels it: run as a child process by Sweeper below."""
    module = Module(module_path_)
    with os.scandir(folder) as entries:
        for entry in entries:
            try:
                if not entry.is_file():
                    continue
            except OSError:
                continue
            label = module.label(os.path.join(os.fsencode(folder), os.fsencode(entry.name)))
            out.write(label.encode() + b"\t" + os.fsencode(entry.name) + b"\0")
    out.flush()


class Sweeper:
    """Labels every regular file of a folder in a child process and hands
    each (path, label) to DONE on the main loop, a batch per turn.

    A file manager may ask only about the rows on screen (Nemo does), and
    then never learns the labels of the others, so a sort by the column
    gathers only those.  The child runs the module at full speed, free of
    the lock the window's thread holds (see Worker), and a fault in it
    cannot reach the window."""

    def __init__(self, path, done):
        self._path = path
        self._done = done
        self._swept = {}

    def sweep(self, folder):
        now = time.monotonic()
        if now - self._swept.get(folder, -SWEEP_AGAIN_SECONDS) < SWEEP_AGAIN_SECONDS:
            return
        self._swept[folder] = now
        # The binding's own Python, by its path: in a file manager,
        # sys.executable names the file manager.
        try:
            pid, _, out, _ = GLib.spawn_async(
                ["/usr/bin/python3", "-B", os.path.realpath(__file__), self._path, os.fsdecode(folder)],
                flags=GLib.SpawnFlags.DO_NOT_REAP_CHILD, standard_output=True)
        except GLib.Error as error:
            print(f"glyphset: cannot label {os.fsdecode(folder)} ahead: {error.message}", file=sys.stderr, flush=True)
            return
        GLib.child_watch_add(GLib.PRIORITY_DEFAULT, pid, lambda pid, status: GLib.spawn_close_pid(pid))
        stream = os.fdopen(out, "rb", buffering=0)
        state = {"rest": b"", "records": []}
        GLib.io_add_watch(out, GLib.PRIORITY_DEFAULT_IDLE, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                          lambda fd, condition: self._read(folder, stream, state, condition))

    def _read(self, folder, stream, state, condition):
        """Reads what the child wrote and hands a batch on; keeps the rest."""
        ended = False
        if len(state["records"]) < HAND_OVER_BATCH and condition & (GLib.IOCondition.IN | GLib.IOCondition.HUP):
            chunk = stream.read(65536)
            if chunk:
                *records, state["rest"] = (state["rest"] + chunk).split(b"\0")
                state["records"].extend(records)
            else:
                ended = True
        batch, state["records"] = state["records"][:HAND_OVER_BATCH], state["records"][HAND_OVER_BATCH:]
        for record in batch:
            label, _, name = record.partition(b"\t")
            self._done(os.path.join(folder, name), label.decode("utf-8", "replace"))
        if ended and not state["records"]:
            stream.close()
            return GLib.SOURCE_REMOVE
        return GLib.SOURCE_CONTINUE


class Provider:
    """The column and info provider of any of the three file managers, whose
    extension interfaces share one design; LIBRARY is the file manager's own
    namespace (Nautilus, Nemo or Caja), which a subclass names beside its
    interfaces.  The binding calls these methods on the main loop.

    Every answer is complete at once, so that a cell never shows the file
    manager's "unknown": empty for what is not asked about and while a label
    is on its way; once the label is there, the file's extension info is
    invalidated, the file manager asks again, and the label is the answer."""

    LIBRARY = None

    def __init__(self):
        super().__init__()
        self._worker = Worker()
        # Labels waiting for the file manager to ask again: path -> (label, since).
        self._ready = {}
        self._asked = set()
        # Labelled files the file manager did not know yet: path -> since when.
        self._unmet = {}
        self._look_timer = None
        if self._worker.problem:
            print(f"glyphset: the {NAME} column stays empty: {self._worker.problem}", file=sys.stderr, flush=True)
            self._sweeper = None
        else:
            self._sweeper = Sweeper(self._worker.module_path, self._arrived)

    def get_columns(self):
        return [self.LIBRARY.Column(name=NAME, attribute=ATTRIBUTE, label=LABEL, description=DESCRIPTION)]

    def get_name_and_desc(self):
        # Nemo's list of plug-ins: name, then what it does.
        return [f"{NAME}:::{DESCRIPTION}, shown in the list view's {LABEL} column"]

    def update_file_info_full(self, provider, handle, closure, info):
        path = local_regular_path(info) if self._sweeper else None
        label, since = self._ready.pop(path, (None, 0.0)) if path else (None, 0.0)
        if time.monotonic() - since > READY_SECONDS:
            label = None
        info.add_string_attribute(ATTRIBUTE, label or "")
        if path and label is None and path not in self._asked:
            self._asked.add(path)
            self._sweeper.sweep(os.path.dirname(path))
            self._worker.ask(path, lambda label: self._arrived(path, label))
        return self.LIBRARY.OperationResult.COMPLETE

    def _arrived(self, path, label):
        self._asked.discard(path)
        if len(self._ready) >= READY_LIMIT:
            self._ready.clear()
        self._ready[path] = (label, time.monotonic())
        if not self._hand_over(path, label):
            self._unmet.setdefault(path, time.monotonic())
            if self._look_timer is None:
                self._look_timer = GLib.timeout_add(LOOK_AGAIN_MS, self._look_again, priority=GLib.PRIORITY_LOW)

    def _hand_over(self, path, label):
        """Gives the file manager's file PATH its LABEL; False when it does
        not know the file yet.  A file that is not shown may never be asked
        about (Nemo asks only about rows on screen), so the label is set
        here, which also redraws its row.  While the file
        manager has a request of its own under way, what is set waits for
        that request's answer: invalidating has it ask now, and the answer
        is the label."""
        info = self.LIBRARY.FileInfo.lookup_for_uri(GLib.filename_to_uri(os.fsdecode(path), None))
        if info is None:
            return False
        info.add_string_attribute(ATTRIBUTE, label)
        info.invalidate_extension_info()
        return True

    def _look_again(self):
        now = time.monotonic()
        for path, since in list(self._unmet.items())[:LOOK_AGAIN_BATCH]:
            label, _ = self._ready.get(path, (None, 0.0))
            if label is None or self._hand_over(path, label) or now - since > LOOK_AGAIN_SECONDS:
                del self._unmet[path]
        if self._unmet:
            return GLib.SOURCE_CONTINUE
        self._look_timer = None
        return GLib.SOURCE_REMOVE


if __name__ == "__main__":
    try:
        label_folder(sys.argv[1], sys.argv[2], sys.stdout.buffer)
    except BrokenPipeError:  # the file manager has gone: nobody wants the rest
        pass
    except OSError as error:  # the folder went or closed: its rows are asked about one by one
        print(f"glyphset: cannot label {sys.argv[2]} ahead: {error}", file=sys.stderr, flush=True)
