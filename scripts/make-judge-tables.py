#!/usr/bin/env python3
"""Writes tools/glyphset/convert/judge_tables.cpp: what the whole-file judge of
--to-utf8 knows about code pages and letters.

  python3 scripts/make-judge-tables.py > tools/glyphset/convert/judge_tables.cpp

For each code page it reads, the upper half (0x80..0xFF) as iconv decodes
it, byte by byte, and what each byte is to the judge (a letter of the
page's script and its case, a Latin letter, box drawing, a mark, a symbol,
an opening or closing mark, other punctuation, a C1 control, undefined).
For each script, how plausible each pair of letters (and of a letter and a
word boundary) is: log2 of how much more often the pair occurs than its
letters would by chance, from the translated strings of the message
catalogs that the Debian packages in bench/catalog-packages.txt install
(the same ones `make accuracy` reads) and libglib2.0-data, each language of
a script weighed alike.  Needs iconv and those packages (scripts/setup.sh
accuracy installs them); the output depends only on their contents.
"""
import math
import os
import subprocess
import sys
import unicodedata

import catalogs as packaged

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = os.path.join(HERE, "..", "bench", "catalog-packages.txt")

# Every code page the judge reads, in the order of its readings: the six
# it converts from, then the rivals it weighs.  (C++ name, iconv name, script)
PAGES = [
    ("Win1251", "CP1251", "Cyrillic"),
    ("Koi8r", "KOI8-R", "Cyrillic"),
    ("Koi8u", "KOI8-U", "Cyrillic"),
    ("Cp866", "CP866", "Cyrillic"),
    ("Iso8859_5", "ISO-8859-5", "Cyrillic"),
    ("MacCyrillic", "MAC-CYRILLIC", "Cyrillic"),
    ("Greek", "ISO-8859-7", "Greek"),
    ("Hebrew", "CP1255", "Hebrew"),
    ("Arabic", "CP1256", "Arabic"),
]
LANGUAGES = {
    "Cyrillic": ["ru", "uk", "bg", "be", "sr", "mk"],
    "Greek": ["el"],
    "Hebrew": ["he"],
    "Arabic": ["ar", "fa"],
}
SCRIPTS = ["Cyrillic", "Greek", "Hebrew", "Arabic"]

# Byte kinds beside the letters (0x01..0x3F lower case, 0x41..0x7F upper).
BOUNDARY, LATIN, BOX, MARK, UNDEFINED, CONTROL, SYMBOL, OPENING, CLOSING = range(0x80, 0x89)
# Quotation marks open or close by the language ("..." in Bulgarian closes
# with the mark English opens with): only these tell where a word may stand.
OPENINGS = {"\u00ab"}
CLOSINGS = {"\u00bb"}
SCALE = 8  # pair scores are log2 times this, in an int8
LOWEST, HIGHEST = -8.0, 7.0


def decode(charset, byte):
    done = subprocess.run(["iconv", "-f", charset, "-t", "UTF-8"], input=bytes([byte]), capture_output=True)
    if done.returncode != 0 or not done.stdout:
        return None
    text = done.stdout.decode("utf-8")
    return text if len(text) == 1 else None


def script_of(char):
    name = unicodedata.name(char, "")
    for script in SCRIPTS:
        if name.startswith(script.upper() + " "):
            return script
    if name.startswith("LATIN "):
        return "Latin"
    return None


def is_letter(char):
    return unicodedata.category(char) in ("Lu", "Ll", "Lt", "Lo")


# Beside those, GLib's catalog: the Hebrew of the packages above is little
# and partly written in visual order, and their Arabic one catalog.
EXTRA_PACKAGES = ["libglib2.0-data"]


def catalogs(languages):
    files = packaged.package_files(packaged.package_list(PACKAGES) + EXTRA_PACKAGES, "make-judge-tables.py")
    return packaged.catalogs(files, languages)


def strings(path):
    return sorted(text for _, text in packaged.translations(path))


def alphabet(script):
    letters = set()
    for _, charset, page_script in PAGES:
        if page_script != script:
            continue
        for byte in range(0x80, 0x100):
            char = decode(charset, byte)
            if char and is_letter(char) and script_of(char) == script:
                letters.add(char.lower())
    return sorted(letters)


def pair_scores(script, letters):
    index = {letter: i + 1 for i, letter in enumerate(letters)}
    size = len(letters) + 1
    total = [0.0] * (size * size)
    for language in LANGUAGES[script]:
        counts = [0] * (size * size)
        for path in catalogs([language]):
            for text in strings(path):
                previous = 0
                for char in unicodedata.normalize("NFC", text.lower()):
                    if unicodedata.category(char) == "Mn":
                        continue  # points and vowel signs do not part letters
                    if char in index:
                        current = index[char]
                    elif is_letter(char):
                        previous = None  # a letter of another script: no pair
                        continue
                    else:
                        current = 0
                    if previous is not None and (previous or current):
                        counts[previous * size + current] += 1
                    previous = current
                if previous:
                    counts[previous * size] += 1
        seen = sum(counts)
        if seen:
            for i, count in enumerate(counts):
                total[i] += count / seen
    smoothing = 0.5 / 1e6
    grand = sum(total) + smoothing * size * size
    p = [(value + smoothing) / grand for value in total]
    # A letter the catalogs hardly hold is rated as if it held one symbol in
    # a thousand: its pairs then score by how rare they are, not by chance.
    floor = 1e-3
    first = [max(floor, sum(p[a * size + b] for b in range(size))) for a in range(size)]
    second = [max(floor, sum(p[a * size + b] for a in range(size))) for b in range(size)]
    scores = []
    for a in range(size):
        for b in range(size):
            if a == 0 and b == 0:
                scores.append(0)
                continue
            ratio = math.log2(p[a * size + b] / (first[a] * second[b]))
            scores.append(round(max(LOWEST, min(HIGHEST, ratio)) * SCALE))
    return scores


def main():
    out = sys.stdout
    out.write("// Generated by scripts/make-judge-tables.py; do not edit.  Made with:\n")
    out.write("//   python3 scripts/make-judge-tables.py > tools/glyphset/convert/judge_tables.cpp\n")
    out.write("// from iconv's code pages and the message catalogs of the packages in\n")
    out.write("// bench/catalog-packages.txt and of libglib2.0-data.\n")
    out.write('#include "convert/judge_tables.hpp"\n\nnamespace glyphset::tool::tables {\n\n')
    out.write("// One row of a table a line, as written here.\n// clang-format off\n\n")
    alphabets = {script: alphabet(script) for script in SCRIPTS}
    for script in SCRIPTS:
        letters = alphabets[script]
        scores = pair_scores(script, letters)
        size = len(letters) + 1
        out.write(f"// {script}: the word boundary, then {' '.join(letters)}\n")
        out.write(f"static_assert({script}Size == {size}, \"judge_tables.hpp says {script}Size = {size}\");\n")
        out.write(f"const std::array<std::int8_t, {script}Size * {script}Size> {script}Pairs{{{{\n")
        for row in range(size):
            out.write("    " + ", ".join(str(v) for v in scores[row * size:(row + 1) * size]) + ",\n")
        out.write("}};\n\n")
    for name, charset, script in PAGES:
        letters = {letter: i + 1 for i, letter in enumerate(alphabets[script])}
        codes, kinds = [], []
        for byte in range(0x80, 0x100):
            char = decode(charset, byte)
            if char is None:
                codes.append(0)
                kinds.append(UNDEFINED)
                continue
            codes.append(ord(char))
            if ord(char) < 0xA0 and ord(char) >= 0x80:
                kinds.append(CONTROL)
            elif is_letter(char) and char.lower() in letters:
                kinds.append(letters[char.lower()] | (0x40 if char != char.lower() else 0))
            elif is_letter(char):
                kinds.append(LATIN if script_of(char) == "Latin" else BOUNDARY)
            elif 0x2500 <= ord(char) <= 0x259F:
                kinds.append(BOX)
            elif unicodedata.category(char) == "Mn":
                kinds.append(MARK)
            elif char in OPENINGS or unicodedata.category(char) == "Ps" and char not in "\u201a\u201e":
                kinds.append(OPENING)
            elif char in CLOSINGS or unicodedata.category(char) == "Pe":
                kinds.append(CLOSING)
            elif unicodedata.category(char).startswith("S"):
                kinds.append(SYMBOL)
            else:
                kinds.append(BOUNDARY)
        out.write(f"// {charset}, 0x80..0xFF\n")
        out.write(f"const UpperHalf<std::uint16_t> {name}Decode{{{{\n")
        for row in range(0, 128, 8):
            out.write("    " + ", ".join(f"0x{v:04X}" for v in codes[row:row + 8]) + ",\n")
        out.write("}};\n")
        out.write(f"const UpperHalf<std::uint8_t> {name}Kinds{{{{\n")
        for row in range(0, 128, 16):
            out.write("    " + ", ".join(f"0x{v:02X}" for v in kinds[row:row + 16]) + ",\n")
        out.write("}};\n\n")
    out.write("// clang-format on\n\n}  // namespace glyphset::tool::tables\n")


if __name__ == "__main__":
    main()
