#!/usr/bin/env python3
"""Checks the Windows resources of executables: an icon group, and version details whose
product is "ТИРЕЛ-01" with the given version, a file description, and the maker and copyright
that the project's LICENSE names (Explorer's properties show them).

    tests/wine/resources.py VERSION PROGRAM.exe...
"""
import os
import re
import struct
import sys

RT_GROUP_ICON, RT_VERSION = 14, 16


def resources(data):
    """The resources of a PE file: {type id: [data bytes of each entry]} (named types left out)."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    if rva == 0:
        return {}
    table = optional + optional_size
    spans = [struct.unpack_from("<8sIIII", data, table + 40 * i)[1:] for i in range(sections)]

    def offset(at_rva):
        for vsize, vaddr, rsize, raw in spans:
            if vaddr <= at_rva < vaddr + max(vsize, rsize):
                return raw + at_rva - vaddr
        raise ValueError("no section holds the resources")

    base = offset(rva)

    def entries(directory):
        named, ids = struct.unpack_from("<12xHH", data, base + directory)
        for i in range(named + ids):
            yield struct.unpack_from("<II", data, base + directory + 16 + 8 * i)

    def leaves(target):
        if target & 0x80000000:
            for _, below in entries(target & 0x7FFFFFFF):
                yield from leaves(below)
        else:
            at, size = struct.unpack_from("<II", data, base + target)
            yield data[offset(at):offset(at) + size]

    found = {}
    for name, target in entries(0):
        if not name & 0x80000000:
            found[name] = list(leaves(target))
    return found


def version_strings(block):
    """The StringFileInfo values of a VS_VERSIONINFO resource: {key: value}."""
    strings = {}

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end = block.index(b"\0\0", at + 6)
        while (end - at) % 2:
            end = block.index(b"\0\0", end + 1)
        key = block[at + 6:end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        return at + length, key, value_length, kind, value_at

    def walk(at, stop, depth):
        while at < stop:
            after, key, value_length, kind, value_at = node(at)
            if depth == 2:  # a String: its value in UTF-16, value_length in characters
                text = block[value_at:value_at + 2 * value_length].decode("utf-16-le")
                strings[key] = text.rstrip("\0")
            elif depth < 2 and (depth > 0 or key == "StringFileInfo"):
                walk(value_at, after, depth + 1)
            at = (after + 3) & ~3

    after, _, value_length, _, value_at = node(0)
    walk((value_at + value_length + 3) & ~3, after, 0)
    return strings


def license_maker():
    """The copyright line of the project's LICENSE and the maker it names."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")
    with open(path, encoding="utf-8") as license_file:
        for line in license_file:
            found = re.match(r"Copyright \(c\) [0-9]+ (.+)$", line.strip())
            if found:
                return found.group(0), found.group(1)
    raise ValueError("LICENSE has no copyright line")


def main():
    version, programs = sys.argv[1], sys.argv[2:]
    copyright_line, maker = license_maker()
    expected = {"ProductName": "ТИРЕЛ-01", "ProductVersion": version, "FileVersion": version,
                "CompanyName": maker, "LegalCopyright": copyright_line}
    failed = False
    for program in programs:
        with open(program, "rb") as exe:
            found = resources(exe.read())
        missing = []
        if not found.get(RT_GROUP_ICON):
            missing.append("icon group")
        strings = version_strings(found[RT_VERSION][0]) if found.get(RT_VERSION) else {}
        if not strings:
            missing.append("version details")
        for key, value in expected.items():
            if strings.get(key) != value:
                missing.append(f"{key} {value!r} (has {strings.get(key)!r})")
        if not strings.get("FileDescription"):
            missing.append("FileDescription")
        if missing:
            print(f"FAIL: {program} lacks: {', '.join(missing)}", file=sys.stderr)
            failed = True
        else:
            print(f"{program}: icon group, version {version}, product ТИРЕЛ-01, "
                  f"{strings['FileDescription']}, {copyright_line}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
