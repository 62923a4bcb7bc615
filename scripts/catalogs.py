"""The translated strings of the message catalogs that Debian packages
install, as the judge's tables (scripts/make-judge-tables.py) and the
conversion table of `make accuracy` (bench/conversion-accuracy.py) read them:
packages named in a list, their files as dpkg knows them, the catalogs among
those files by language, and each catalog's translations.
"""
import gettext
import subprocess
import sys


def package_list(path):
    """The package names of a list: one a line, # starts a comment line."""
    with open(path) as listing:
        return [line.strip() for line in listing if line.strip() and not line.startswith("#")]


def package_files(packages, who):
    """Every file the packages installed, sorted; `who` names the caller in
    the message that a package is missing."""
    files = []
    for package in packages:
        done = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"{who}: package {package} is not installed (run scripts/setup.sh accuracy as root)")
        files += done.stdout.splitlines()
    return sorted(set(files))


def catalogs(files, languages, category=None):
    """The catalogs among `files` (sorted, as package_files gives them) below
    locale/LANGUAGE/ for one of `languages`; with a category (LC_MESSAGES),
    only that category's."""
    found = []
    for path in files:
        parts = path.split("/")
        if not path.endswith(".mo") or "locale" not in parts:
            continue
        at = parts.index("locale")
        if parts[at + 1] in languages and (category is None or parts[at + 2 : at + 3] == [category]):
            found.append(path)
    return found


def translations(path):
    """A catalog's (key, translation) pairs in the order of their keys,
    without its header; a plural's key is (msgid, n)."""
    with open(path, "rb") as catalog:
        translated = gettext.GNUTranslations(catalog)
    # pylint: disable=protected-access
    return [(key, text) for key, text in sorted(translated._catalog.items(), key=lambda item: str(item[0]))
            if key != "" and isinstance(text, str)]
