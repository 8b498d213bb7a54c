#!/usr/bin/env python3
"""Prints the file version of a Windows program or DLL ("5.6.7.4") from
the fixed part of its own version resource (RT_VERSION in its resource
directory), or nothing when it has none. Programs carried inside the file
as other resources (the engine carries its swap stub) have version
resources of their own, which are not the file's.
   file_version.py <file>"""
import struct
import sys

SIGNATURE = 0xFEEF04BD
STRUCTURE_VERSION = 0x00010000
RT_VERSION = 16
RESOURCE_DIRECTORY = 2


class NotVersioned(Exception):
    pass


def unpack(data: bytes, form: str, at: int) -> tuple:
    if at < 0 or at + struct.calcsize(form) > len(data):
        raise NotVersioned
    return struct.unpack_from(form, data, at)


def sections(data: bytes) -> tuple[int, list[tuple[int, int, int, int]]]:
    """The resource directory's address and the sections (address, size,
    file offset, file size) of a PE file."""
    if data[:2] != b"MZ":
        raise NotVersioned
    (pe,) = unpack(data, "<I", 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise NotVersioned
    count, optional_size = unpack(data, "<H12xH", pe + 6)
    optional = pe + 24
    (magic,) = unpack(data, "<H", optional)
    directories = optional + (96 if magic == 0x10B else 112)
    (resources, _) = unpack(data, "<II", directories + RESOURCE_DIRECTORY * 8)
    table = optional + optional_size
    found = []
    for index in range(count):
        size, address, raw_size, raw = unpack(data, "<IIII", table + index * 40 + 8)
        found.append((address, max(size, raw_size), raw, raw_size))
    return resources, found


def offset_of(address: int, table: list[tuple[int, int, int, int]]) -> int:
    for start, size, raw, raw_size in table:
        if start <= address < start + size and address - start < raw_size:
            return raw + address - start
    raise NotVersioned


def first_entry(data: bytes, base: int, directory: int, wanted=None) -> int:
    """The offset (from the resource section's start, high bit kept) of the
    first entry of a resource directory, or of the entry with that id."""
    named, numbered = unpack(data, "<12xHH", base + directory)
    for index in range(named + numbered):
        name, target = unpack(data, "<II", base + directory + 16 + index * 8)
        if wanted is None or (not name & 0x80000000 and name == wanted):
            return target
    raise NotVersioned


def file_version(data: bytes) -> str:
    try:
        resources, table = sections(data)
        if resources == 0:
            return ""
        base = offset_of(resources, table)
        level = first_entry(data, base, 0, RT_VERSION)
        for _ in range(2):  # its name, then its language
            if not level & 0x80000000:
                raise NotVersioned
            level = first_entry(data, base, level & 0x7FFFFFFF)
        if level & 0x80000000:
            raise NotVersioned
        address, size = unpack(data, "<II", base + level)
        start = offset_of(address, table)
        block = data[start:start + size]
    except NotVersioned:
        return ""
    # The fixed part follows the block's header and its key; its signature
    # and structure version tell it from a chance match.
    at = block.find(struct.pack("<II", SIGNATURE, STRUCTURE_VERSION))
    if at < 0 or at + 16 > len(block):
        return ""
    high, low = struct.unpack_from("<II", block, at + 8)
    return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as file:
        print(file_version(file.read()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
