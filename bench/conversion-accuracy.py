#!/usr/bin/env python3
"""The conversion table of `make accuracy`: glyphset --to-utf8 beside what
users would run instead, on the same files.

  conversion-accuracy.py GLYPHSET PACKAGE_LIST

Every file is made here, at run time, from the translated strings of the
message catalogs and the manual pages that the Debian packages in
PACKAGE_LIST install, encoded from UTF-8 into a known encoding: about 100
bytes, 1 KB and 10 KB of consecutive strings, whole catalogs and whole
manual pages; then mixed files as they are met (Windows-1251 with UTF-8
lines or Latin-1 parts, box drawing, a Ctrl-Z end, CRLF subtitles).  Each
file is right when the tool leaves exactly the UTF-8 text, garbled when it
leaves anything else, and left alone when it does not change it.  Files
whose bytes are all 7-bit are no legacy text, and strings holding a control
byte (a bell, an escape) make no text file: neither is made.

The peers: uchardet, enca (told the file's language when it knows it, else
Russian, as a Russian user would run it) and chardet name a charset, and
iconv converts from it; a peer that names none, names ASCII or UTF-8, or
whose charset iconv refuses, leaves the file alone.
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import catalogs as packaged  # noqa: E402  pylint: disable=wrong-import-position

# (row group, language, Python codec, iconv name)
CYRILLIC = [
    ("ru", "cp1251", "CP1251"), ("ru", "koi8_r", "KOI8-R"), ("ru", "cp866", "CP866"),
    ("ru", "iso8859_5", "ISO-8859-5"), ("ru", "mac_cyrillic", "MAC-CYRILLIC"),
    ("uk", "cp1251", "CP1251"), ("uk", "koi8_u", "KOI8-U"), ("uk", "iso8859_5", "ISO-8859-5"),
    ("uk", "mac_cyrillic", "MAC-CYRILLIC"),
    ("be", "cp1251", "CP1251"), ("bg", "cp1251", "CP1251"), ("bg", "koi8_r", "KOI8-R"),
    ("bg", "cp866", "CP866"), ("sr", "cp1251", "CP1251"), ("sr", "iso8859_5", "ISO-8859-5"),
]
OTHER = [
    ("el", "iso8859_7", "ISO-8859-7"), ("el", "cp1253", "CP1253"), ("he", "cp1255", "CP1255"),
    ("ar", "cp1256", "CP1256"), ("zh_CN", "gbk", "GBK"), ("zh_TW", "big5", "BIG5"),
    ("ja", "shift_jis", "SHIFT_JIS"), ("ja", "euc_jp", "EUC-JP"), ("ko", "euc_kr", "EUC-KR"),
    ("fr", "iso8859_1", "ISO-8859-1"), ("fr", "cp1252", "CP1252"), ("de", "iso8859_15", "ISO-8859-15"),
    ("de", "cp1252", "CP1252"), ("it", "cp1252", "CP1252"), ("it", "iso8859_1", "ISO-8859-1"),
    ("es", "iso8859_1", "ISO-8859-1"), ("pt", "cp1252", "CP1252"), ("pt_BR", "iso8859_15", "ISO-8859-15"),
    ("sv", "iso8859_1", "ISO-8859-1"), ("da", "cp1252", "CP1252"), ("nl", "cp1252", "CP1252"),
    ("fi", "iso8859_15", "ISO-8859-15"), ("pl", "cp1250", "CP1250"), ("pl", "iso8859_2", "ISO-8859-2"),
    ("cs", "cp1250", "CP1250"), ("cs", "iso8859_2", "ISO-8859-2"), ("hu", "iso8859_2", "ISO-8859-2"),
    ("sk", "cp1250", "CP1250"), ("hr", "cp1250", "CP1250"), ("ro", "cp1250", "CP1250"),
    ("tr", "cp1254", "CP1254"), ("tr", "iso8859_9", "ISO-8859-9"), ("lt", "cp1257", "CP1257"),
    ("et", "cp1257", "CP1257"),
]
ENCA_LANGUAGES = {"be", "bg", "cs", "et", "hr", "hu", "lt", "lv", "pl", "ru", "sk", "sl", "uk", "zh"}
LENGTHS = [(100, 24), (1000, 24), (10000, 12)]  # bytes, files
WHOLE_CATALOGS = 6
MAN_PAGES = 4


def catalog_strings(path):
    return [text for _, text in packaged.translations(path) if text.strip()]


def sources(files, language):
    catalogs = packaged.catalogs(files, [language], "LC_MESSAGES")
    pages = [path for path in files if path.startswith(f"/usr/share/man/{language}/man") and path.endswith(".gz")]
    return [catalog_strings(path) for path in catalogs], pages


def encodable(strings, codec):
    kept = []
    for text in strings:
        try:
            kept.append(text.encode(codec))
        except UnicodeEncodeError:
            pass
    return kept


def iconv(data, charset):
    done = subprocess.run(["iconv", "-f", charset, "-t", "UTF-8"], input=data, capture_output=True)
    return done.stdout if done.returncode == 0 else None


def files_of(files, language, codec, charset):
    """(bytes, expected UTF-8) of every file of one row."""
    catalogs, pages = sources(files, language)
    made = []
    strings = [piece for catalog in catalogs for piece in encodable(catalog, codec)]
    for length, count in LENGTHS:
        if not strings:
            break
        step = max(1, len(strings) // count)
        for start in range(0, step * count, step):
            data = b""
            at = start
            while len(data) < length and at < start + len(strings):
                data += strings[at % len(strings)] + b"\n"
                at += 1
            made.append(data)
    wholes = sorted((b"\n".join(encodable(catalog, codec)) for catalog in catalogs), key=len)
    wholes = [whole for whole in wholes if len(whole) >= 1000]
    made += wholes[:: max(1, len(wholes) // WHOLE_CATALOGS)][:WHOLE_CATALOGS]
    taken = 0
    for page in pages:
        if taken == MAN_PAGES:
            break
        try:
            made.append(gzip.open(page).read().decode("utf-8").encode(codec))
            taken += 1
        except (UnicodeError, OSError):
            continue
    result = []
    for data in made:
        # All 7-bit: no legacy text.  A control byte (a catalog's bell or
        # escape): no text file, which every tool leaves alone.
        if max(data, default=0) < 0x80 or any(byte < 0x20 and byte not in b"\t\n\r\f" for byte in data):
            continue
        expected = iconv(data, charset)
        if expected is not None:
            result.append((data, expected))
    return result


def mixed_rows(files):
    """Files as they are met: code pages mixed in one file, box drawing, DOS ends, subtitles."""
    def plain(s):
        return not any(c < " " and c not in "\t\n" for c in s)

    russian = [s for catalog in sources(files, "ru")[0] for s in catalog if any(c >= "А" for c in s) and plain(s)]
    french = [s for catalog in sources(files, "fr")[0] for s in catalog if any("à" <= c <= "ÿ" for c in s) and plain(s)]
    rows = {}

    def paragraph(strings, start, length):
        text = ""
        at = start
        while len(text) < length:
            text += strings[at % len(strings)] + "\n"
            at += 1
        return text

    made = []
    for i in range(10):
        ru = paragraph(russian, i * 37, 600)
        more = paragraph(russian, i * 37 + 11, 300)
        made.append((ru.encode("cp1251", "replace") + more.encode("utf-8"),
                     iconv(ru.encode("cp1251", "replace"), "CP1251") + more.encode("utf-8")))
    rows["Windows-1251 with UTF-8 lines appended"] = made
    made = []
    for i in range(10):
        ru = paragraph(russian, i * 41, 600)
        fr = paragraph(french, i * 29, 300)
        data = ru.encode("cp1251", "replace") + fr.encode("latin-1", "replace")
        made.append((data, iconv(ru.encode("cp1251", "replace"), "CP1251") + fr.encode("utf-8", "replace")))
    rows["Windows-1251 with Latin-1 parts"] = made
    for codec, charset, box in (("cp866", "CP866", "╔═╗║╚╝╟─╢"), ("koi8_r", "KOI8-R", "┌─┐│└┘├─┤")):
        made = []
        for i in range(10):
            lines = [s.replace("\n", " ")[:60] for s in russian[i * 53:i * 53 + 8]]
            width = max(len(line) for line in lines) + 2
            text = box[0] + box[1] * width + box[2] + "\n"
            for n, line in enumerate(lines):
                text += box[3] + " " + line.ljust(width - 1) + box[3] + "\n"
                if n + 1 < len(lines):
                    text += box[6] + box[7] * width + box[8] + "\n"
            text += box[4] + box[1] * width + box[5] + "\n"
            try:
                data = text.encode(codec)
            except UnicodeEncodeError:
                continue
            made.append((data, iconv(data, charset)))
        rows[f"{charset} text in box-drawing tables"] = made
    made = []
    for i in range(10):
        text = paragraph(russian, i * 61, 800).replace("\n", "\r\n")
        data = text.encode("cp866", "replace") + b"\x1a"
        made.append((data, iconv(data, "CP866")))
    rows["CP866 with CRLF and a final Ctrl-Z"] = made
    made = []
    for i in range(10):
        text = ""
        for n in range(12):
            line = russian[(i * 97 + n) % len(russian)].replace("\n", " ")[:70]
            text += f"{n + 1}\r\n00:00:{n * 3:02},000 --> 00:00:{n * 3 + 2:02},500\r\n{line}\r\n\r\n"
        data = text.encode("cp1251", "replace")
        made.append((data, iconv(data, "CP1251")))
    rows["Windows-1251 subtitles (CRLF)"] = made
    return rows


def outcome(before, after, expected):
    if after is None or after == before:
        return "alone"
    return "right" if after == expected else "garbled"


def run(command, data=None):
    done = subprocess.run(command, input=data, capture_output=True)
    return done.stdout if done.returncode == 0 else None


def peer_charset(tool, path, language):
    if tool == "uchardet":
        name = (run(["uchardet", path]) or b"").decode().strip()
    elif tool == "enca":
        enca_language = language.split("_")[0] if language.split("_")[0] in ENCA_LANGUAGES else "ru"
        name = (run(["enca", "-L", enca_language, "-i", path]) or b"").decode().strip()
    else:
        line = (run(["chardetect", path]) or b"").decode().strip()
        name = line.rsplit(": ", 1)[-1].split(" with ")[0] if ": " in line else ""
    return name


def peer_result(tool, path, language):
    name = peer_charset(tool, path, language)
    if not name or name.upper() in ("ASCII", "UTF-8", "UTF8", "NONE", "UNKNOWN", "???", "BINARY"):
        return None
    return run(["iconv", "-f", name, "-t", "UTF-8", path])


def main():
    glyphset, package_list = sys.argv[1], sys.argv[2]
    # --glyphset-only: the first column alone, for a quick look.
    peers = [] if "--glyphset-only" in sys.argv[3:] else ["uchardet", "enca", "chardet"]
    files = packaged.package_files(packaged.package_list(package_list), "accuracy")
    rows = []
    for language, codec, charset in CYRILLIC + OTHER:
        group = "Cyrillic" if (language, codec, charset) in CYRILLIC else "other"
        rows.append((f"{language} {charset}", group, language, files_of(files, language, codec, charset)))
    for name, made in mixed_rows(files).items():
        rows.append((name, "mixed", "ru", made))

    scratch = tempfile.mkdtemp(prefix="glyphset-conversion-")
    try:
        tree = os.path.join(scratch, "tree")
        paths = []
        for r, (_, _, _, made) in enumerate(rows):
            os.makedirs(os.path.join(tree, str(r)))
            for f, (data, _) in enumerate(made):
                path = os.path.join(tree, str(r), f"{f}.txt")
                with open(path, "wb") as out:
                    out.write(data)
                paths.append((r, f, path))
        results = {}
        with ThreadPoolExecutor(max_workers=4) as pool:
            futures = {(tool, r, f): pool.submit(peer_result, tool, path, rows[r][2])
                       for tool in peers for r, f, path in paths}
            for key, future in futures.items():
                results[key] = future.result()
        said = subprocess.run([glyphset, "--to-utf8", "-q", "-r", tree], capture_output=True, text=True)
        if not peers:
            sys.stderr.write(said.stderr)
        for r, f, path in paths:
            with open(path, "rb") as converted:
                results[("glyphset", r, f)] = converted.read()

        tools = ["glyphset"] + peers
        names = {"glyphset": "glyphset --to-utf8", "uchardet": "uchardet + iconv", "enca": "enca + iconv",
                 "chardet": "chardet + iconv"}
        print("| Text | Files | " + " | ".join(names[tool] for tool in tools) + " |")
        print("|---|---:|" + "---:|" * len(tools))
        totals = {}
        for r, (name, group, _, made) in enumerate(rows):
            cells = []
            for tool in tools:
                tally = {"right": 0, "garbled": 0, "alone": 0}
                for f, (data, expected) in enumerate(made):
                    said = outcome(data, results[(tool, r, f)], expected)
                    tally[said] += 1
                    if not peers and said == "garbled":
                        print(f"garbled: {tree}/{r}/{f}.txt", file=sys.stderr)
                total = totals.setdefault((group, tool), {"right": 0, "garbled": 0, "alone": 0, "files": 0})
                for key, value in tally.items():
                    total[key] += value
                total["files"] += len(made)
                garbled = f"**{tally['garbled']}**" if tool == "glyphset" and tally["garbled"] else str(tally["garbled"])
                cells.append(f"{tally['right']} / {garbled} / {tally['alone']}")
            print(f"| {name} | {len(made)} | " + " | ".join(cells) + " |")
        for group in ("Cyrillic", "other", "mixed"):
            cells = []
            for tool in tools:
                total = totals[(group, tool)]
                cells.append(f"{total['right']} / {total['garbled']} / {total['alone']}")
            print(f"| **all {group}** | {totals[(group, 'glyphset')]['files']} | " + " | ".join(cells) + " |")
        print("\nEach cell: right / garbled / left alone.  Right: the file holds exactly its text in UTF-8 after the run.")
    finally:
        if peers:
            shutil.rmtree(scratch)
        else:
            print(f"(kept in {scratch})", file=sys.stderr)


if __name__ == "__main__":
    main()
