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
        path = module_path()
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


class Provider:
    """The column and info provider of any of the three file managers, whose
    extension interfaces share one design; LIBRARY is the file manager's own
    namespace (Nautilus, Nemo or Caja), which a subclass names beside its
    interfaces.  The binding calls these methods on the main loop."""

    LIBRARY = None

    def __init__(self):
        super().__init__()
        self._worker = Worker()
        # Requests under way, by the file manager's handle: the binding hands
        # cancel_update a new wrapper of the same handle, and wrappers compare
        # and hash by what they wrap.
        self._requests = {}
        if self._worker.problem:
            print(f"glyphset: the {NAME} column stays empty: {self._worker.problem}", flush=True)

    def get_columns(self):
        return [self.LIBRARY.Column(name=NAME, attribute=ATTRIBUTE, label=LABEL, description=DESCRIPTION)]

    def update_file_info_full(self, provider, handle, closure, info):
        path = local_regular_path(info)
        request = self._worker.ask(path, lambda label: self._complete(provider, handle, closure, info, label)) \
            if path else None
        if request is None:
            return self.LIBRARY.OperationResult.COMPLETE
        self._requests[handle] = request
        return self.LIBRARY.OperationResult.IN_PROGRESS

    def cancel_update(self, provider, handle):
        request = self._requests.pop(handle, None)
        if request is not None:
            request.cancel()

    def _complete(self, provider, handle, closure, info, label):
        self._requests.pop(handle, None)
        info.add_string_attribute(ATTRIBUTE, label)
        self.LIBRARY.info_provider_update_complete_invoke(closure, provider, handle,
                                                          self.LIBRARY.OperationResult.COMPLETE)
