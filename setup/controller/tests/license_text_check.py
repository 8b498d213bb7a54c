#!/usr/bin/env python3
"""Checks the licence text that setup's agreement shows. Setup hands the
file's bytes to the rich edit as UTF-16 little-endian text, so a byte-order
mark would be shown as a stray first character; the text is plain UTF-16LE
with CR LF line ends and nothing else.
   license_text_check.py <license.txt>"""
import sys

MARKS = {b"\xff\xfe": "a UTF-16LE byte-order mark", b"\xfe\xff": "a UTF-16BE byte-order mark",
         b"\xef\xbb\xbf": "a UTF-8 byte-order mark"}


def problems(data: bytes) -> list[str]:
    found = [f"begins with {name}" for mark, name in MARKS.items() if data.startswith(mark)]
    if found:
        return found
    if not data:
        return ["is empty"]
    if len(data) % 2:
        return [f"has an odd size ({len(data)} bytes): not UTF-16"]
    try:
        text = data.decode("utf-16-le")
    except UnicodeDecodeError as error:
        return [f"is not UTF-16LE text: {error}"]
    if "\ufeff" in text:
        found.append(f"holds U+FEFF at character {text.index(chr(0xFEFF))}")
    bad = sorted({f"U+{ord(c):04X}" for c in text if ord(c) < 32 and c not in "\r\n\t"})
    if bad:
        found.append("holds control characters " + ", ".join(bad))
    if text.replace("\r\n", "").count("\n") or text.replace("\r\n", "").count("\r"):
        found.append("has line ends other than CR LF")
    return found


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as file:
        found = problems(file.read())
    for problem in found:
        print(f"{sys.argv[1]} {problem}")
    if found:
        return 1
    print(f"{sys.argv[1]}: plain UTF-16LE text")
    return 0


if __name__ == "__main__":
    sys.exit(main())
