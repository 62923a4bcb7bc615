# The Glyphset column in Nemo (Cinnamon's file manager), through its
# Python binding.  Everything but the binding's names is shared with the
# other file managers in worker.py, found beside this file's real path.
import importlib.util
import os

import gi

gi.require_version("Nemo", "3.0")
from gi.repository import Nemo, GObject  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "glyphset_worker", os.path.join(os.path.dirname(os.path.realpath(__file__)), "worker.py"))
worker = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(worker)


class GlyphsetColumn(worker.Provider, GObject.GObject, Nemo.ColumnProvider, Nemo.InfoProvider,
                     Nemo.NameAndDescProvider):
    LIBRARY = Nemo
