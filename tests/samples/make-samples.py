#!/usr/bin/env python3
"""Writes the sample files, byte for byte, into FOLDER (default: samples/ at
the top of the tree).

    make-samples.py [FOLDER]

The samples are committed, so nobody has to run this; it is kept so that
every byte can be traced back to a readable line of text and an encoding.
The test samples_match_their_generator writes them into a scratch folder
and compares them with samples/, so a sample changed here and not there (or
the other way round) is caught.  After changing one, run this, then check
the labels with `build/linux/glyphset samples` against
tests/cli/golden/plain.out.  samples/README.md is written by hand.
"""
import struct
import sys
import zlib
from pathlib import Path

SAMPLES_FOLDER = Path(__file__).resolve().parents[2] / "samples"

# Everyday Russian prose, rich in the letters а, и, о and т that the Cyrillic
# vote counts, so each encoding wins its vote clearly.
PROSE = (
    "Антон и Тамара отдыхали на даче, а потом поехали в театр.\n"
    "Там было тепло и тихо, и спектакль им очень понравился.\n"
)

# Pushkin, "Winter Morning" (1829).  Its first line is poor in а, и, о and т
# but has н and р, which KOI8-R puts on Windows-1251 marker bytes: the vote
# gets this KOI8-R text wrong.  The dash is a hyphen: KOI8-R has no em dash.
PUSHKIN = (
    "Мороз и солнце; день чудесный!\n"
    "Ещё ты дремлешь, друг прелестный -\n"
    "Пора, красавица, проснись:\n"
    "Открой сомкнуты негой взоры\n"
    "Навстречу северной Авроры,\n"
    "Звездою севера явись!\n"
)

ENGLISH = (
    "Glyphset names the text encoding of a file from its first bytes.\n"
    "This file holds nothing but 7-bit ASCII, so it is plain Latin text.\n"
)

# Exactly 63 ASCII bytes, so that the first Cyrillic letter starts at the
# 64th byte and its second byte falls outside the sample: the character cut
# by the limit must not keep the file from being UTF8.
CUT_HEAD = "Minutes of the Moscow meeting; the rest is in Russian, UTF-8:  "
CUT_TAIL = "Привет! Встреча перенесена на вторник.\n"

# 64 ASCII bytes first; the UTF-8 text after them is never read.
LATE_HEAD = "Release notes, version 2.4. The summary below is in Russian only.\n"
LATE_TAIL = "Исправлена ошибка при открытии длинных имён файлов.\n"

FRENCH = "L'été, la télé a diffusé une idée géniale: réécrire l'épopée du café.\n"
GERMAN = "Größe: Über die Bäume flögen Vögel, süß und schön, über Müllers Hütte.\n"

RTF = (
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n"
    "\\f0\\fs24 A letter written in a word processor.\\par\n"
    "}\n"
)


def tiny_png() -> bytes:
    """A valid 1x1 grey PNG: a real binary file from everyday life."""

    def chunk(kind: bytes, data: bytes) -> bytes:
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)
    pixels = zlib.compress(b"\x00\x80")
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")


def tiny_pdf() -> bytes:
    """A valid one-page PDF.  Its second line is the comment of four high
    bytes that PDF writers put there to mark the file as binary; as text those
    bytes would win the Cyrillic vote."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>",
    ]
    out = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def package_head() -> bytes:
    """The head of a Debian package: an ar archive, the container of static
    libraries too, whose first member debian-binary names the format 2.0.
    Its first 64 bytes are all 7-bit text."""
    member = b"2.0\n"
    header = b"%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (b"debian-binary", 0, 0, 0, b"100644", len(member))
    assert len(header) == 60
    return b"!<arch>\n" + header + member


def tiny_ppm() -> bytes:
    """A raw 4x2 Netpbm pixmap in warm colours, whose pixel bytes hold no
    control byte: only the P6 head tells that it is an image."""
    pixels = bytes([0xD2, 0xE0, 0xEE, 0xF2, 0xC8, 0xC0]) * 4
    return b"P6\n# warm colours\n4 2\n255\n" + pixels


SAMPLES = {
    "empty.txt": b"",
    "tiny.txt": b"ok\n",
    "letter.rtf": RTF.encode("ascii"),
    "russian-utf8-bom.txt": b"\xef\xbb\xbf" + PROSE.encode("utf-8"),
    "picture.png": tiny_png(),
    "document.pdf": tiny_pdf(),
    "package.deb": package_head(),
    "picture.ppm": tiny_ppm(),
    "english-utf16le.txt": b"\xff\xfe" + ENGLISH.encode("utf-16-le"),
    "english.txt": ENGLISH.encode("ascii"),
    "russian-utf8.txt": PROSE.encode("utf-8"),
    "russian-cp1251.txt": PROSE.encode("cp1251"),
    "russian-koi8r.txt": PROSE.encode("koi8_r"),
    "russian-cp866.txt": PROSE.encode("cp866"),
    "poem-koi8r.txt": PUSHKIN.encode("koi8_r"),
    "utf8-cut-at-64-still-utf8.txt": (CUT_HEAD + CUT_TAIL).encode("utf-8"),
    "utf8-after-64.txt": (LATE_HEAD + LATE_TAIL).encode("utf-8"),
    "french-latin1.txt": FRENCH.encode("latin-1"),
    "german-latin1.txt": GERMAN.encode("latin-1"),
}


def main(arguments: list[str]) -> int:
    if len(arguments) > 1:
        print(f"usage: {sys.argv[0]} [FOLDER]", file=sys.stderr)
        return 2
    folder = Path(arguments[0]) if arguments else SAMPLES_FOLDER
    assert len(CUT_HEAD.encode("ascii")) == 63, "the cut must fall inside the first Cyrillic letter"
    assert len(LATE_HEAD.encode("ascii")) >= 64, "the UTF-8 part must start after the sample"
    folder.mkdir(exist_ok=True)
    for name, data in SAMPLES.items():
        (folder / name).write_bytes(data)
    print(f"wrote {len(SAMPLES)} samples to {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
