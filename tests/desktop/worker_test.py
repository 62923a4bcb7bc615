"""The shared worker without a file manager: what is never asked about, a
label handed back on the main loop, a cancelled request dropped, and a
whole folder labelled by the child process, in batches.

    worker_test.py MODULE SAMPLES SLOW_MODULE

Run by run.sh before the file managers, with /usr/bin/python3 (PyGObject)."""
import os
import shutil
import sys
import tempfile
import time
import unittest

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "tools", "desktop"))
import worker  # noqa: E402

MODULE, SAMPLES, SLOW_MODULE = sys.argv[1:4]


class Info:
    """What the three file managers tell about a file, as far as used."""

    def __init__(self, uri, kind):
        self._file = Gio.File.new_for_uri(uri)
        self._kind = kind

    def get_uri_scheme(self):
        return self._file.get_uri_scheme()

    def get_file_type(self):
        return self._kind

    def get_location(self):
        return self._file


def run_loop(seconds):
    context = GLib.MainContext.default()
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        context.iteration(False)
        time.sleep(0.01)


def make_worker(module):
    os.environ["GLYPHSET_MODULE"] = module
    return worker.Worker()


class WorkerTest(unittest.TestCase):
    def test_only_local_regular_files_are_asked_about(self):
        koi8r = Gio.File.new_for_path(os.path.join(SAMPLES, "russian-koi8r.txt")).get_uri()
        cases = [
            (koi8r, Gio.FileType.REGULAR, True),
            (Gio.File.new_for_path(SAMPLES).get_uri(), Gio.FileType.DIRECTORY, False),
            ("file:///dev/null", Gio.FileType.SPECIAL, False),
            ("sftp://example.org/home/user/notes.txt", Gio.FileType.REGULAR, False),
            ("trash:///notes.txt", Gio.FileType.REGULAR, False),
        ]
        for uri, kind, asked in cases:
            with self.subTest(uri=uri):
                self.assertEqual(worker.local_regular_path(Info(uri, kind)) is not None, asked)

    def test_the_label_is_handed_back_on_the_main_loop(self):
        pool = make_worker(MODULE)
        labels = []
        pool.ask(os.fsencode(os.path.join(SAMPLES, "russian-koi8r.txt")), labels.append)
        self.assertEqual(labels, [])  # never before the main loop runs
        run_loop(1)
        self.assertEqual(labels, ["KOI"])

    def test_a_cancelled_request_is_dropped(self):
        pool = make_worker(SLOW_MODULE)
        labels = []
        request = pool.ask(os.fsencode(os.path.join(SAMPLES, "english.txt")), labels.append)
        request.cancel()
        run_loop(4)  # longer than the slow module takes
        self.assertEqual(labels, [])

    def test_without_a_module_nothing_is_asked_and_the_reason_is_known(self):
        pool = make_worker(os.path.join(SAMPLES, "no-such-module.wdx"))
        self.assertIsNone(pool.ask(b"/etc/hostname", lambda label: None))
        self.assertIn("no-such-module.wdx", pool.problem)


    def test_a_folder_is_labelled_whole_in_batches_and_only_its_regular_files(self):
        # More files than one batch holds, beside a folder and a FIFO, which
        # must neither get a label nor hold the child up.
        koi8r, utf8 = (os.path.join(SAMPLES, name) for name in ("russian-koi8r.txt", "russian-utf8.txt"))
        with tempfile.TemporaryDirectory() as folder:
            expected = {}
            for number in range(worker.HAND_OVER_BATCH * 2 + 7):
                name = os.path.join(folder, f"{number:03d}.txt")
                shutil.copyfile(koi8r if number % 2 else utf8, name)
                expected[os.fsencode(name)] = "KOI" if number % 2 else "UTF8"
            os.mkdir(os.path.join(folder, "folder"))
            os.mkfifo(os.path.join(folder, "pipe"))
            handed = []
            sweeper = worker.Sweeper(MODULE, lambda path, label: handed.append((path, label)))
            sweeper.sweep(os.fsencode(folder))
            sweeper.sweep(os.fsencode(folder))  # soon after: not labelled twice
            run_loop(3)
            self.assertEqual(dict(handed), expected)
            self.assertEqual(len(handed), len(expected))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
