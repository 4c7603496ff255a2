#!/usr/bin/env python3
"""Compiles orvane.rc with the MinGW resource compiler and checks what a Windows build would link:
the version block, icon group 32512 with its PNG images, and the common-controls manifest.

    check_resources.py <orvane.rc> <version> <author> <description>
                                                 exit 0 passed, 1 failed, 77 skipped
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

WINDRES = "x86_64-w64-mingw32-windres"
SKIPPED = 77
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_SIZES = [16, 24, 32, 48, 64, 256]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def align4(offset):
    return (offset + 3) & ~3


def read_name(data, offset):
    """A resource type or name: 0xFFFF and a number, or a NUL-terminated UTF-16 text."""
    (first,) = struct.unpack_from("<H", data, offset)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, offset + 2)[0], offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def read_res(data):
    """(type, name, language) -> bytes for every entry of a .res file."""
    resources = {}
    offset = 0
    while offset + 8 <= len(data):
        data_size, header_size = struct.unpack_from("<II", data, offset)
        kind, position = read_name(data, offset + 8)
        name, position = read_name(data, position)
        position = align4(position)
        _, _, language = struct.unpack_from("<IHH", data, position)
        body = offset + header_size
        if data_size or kind:
            resources[(kind, name, language)] = data[body:body + data_size]
        offset = align4(body + data_size)
    return resources


def read_version_node(data, offset):
    """One node of VS_VERSIONINFO: (key, value, children)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    position = align4(key_end + 2)
    size = value_length * 2 if kind == 1 else value_length
    value = data[position:position + size]
    if kind == 1:
        value = value.decode("utf-16-le").rstrip("\0")
    position = align4(position + size)
    children = []
    while position < end:
        child = read_version_node(data, position)
        children.append(child)
        position = align4(position + struct.unpack_from("<H", data, position)[0])
    return key, value, children


def check_version(block, version, author, description):
    key, fixed, children = read_version_node(block, 0)
    check(key == "VS_VERSION_INFO", "version block has key %r" % key)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    check(signature == 0xFEEF04BD, "fixed file information is missing")
    numbers = [int(n) for n in version.split(".")] + [0]
    packed = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
    check((file_ms, file_ls) == packed, "FILEVERSION is not %s.0" % version)
    check((product_ms, product_ls) == packed, "PRODUCTVERSION is not %s.0" % version)

    blocks = {k: kids for k, _, kids in children}
    tables = {k: kids for k, _, kids in blocks.get("StringFileInfo", [])}
    check(list(tables) == ["000004b0"],
          "string tables %r, wanted the one language-neutral Unicode table 000004b0" % list(tables))
    strings = {k: v for k, v, _ in tables.get("000004b0", [])}
    wanted = {
        "CompanyName": author,
        "Comments": description,
        "FileDescription": "Orvane",
        "ProductName": "Orvane",
        "FileVersion": version,
        "ProductVersion": version,
    }
    for name, text in wanted.items():
        check(strings.get(name) == text, "%s is %r, wanted %r" % (name, strings.get(name), text))
    check(bool(strings.get("LegalCopyright")), "LegalCopyright is empty")

    variables = {k: v for k, v, _ in blocks.get("VarFileInfo", [])}
    check(variables.get("Translation") == struct.pack("<HH", 0x0000, 1200),
          "Translation is %r, wanted 0x0000 with code page 1200" % variables.get("Translation"))


def check_icons(resources):
    groups = [v for (t, n, _), v in resources.items() if t == RT_GROUP_ICON and n == 32512]
    if not check(len(groups) == 1, "no icon group with id 32512"):
        return
    group = groups[0]
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    check(kind == 1, "icon group of type %d" % kind)
    sizes = []
    for i in range(count):
        width, _, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        sizes.append(width or 256)
        check(bits == 32, "icon %d has %d bits per pixel" % (icon_id, bits))
        images = [v for (t, n, _), v in resources.items() if t == RT_ICON and n == icon_id]
        if check(len(images) == 1, "icon image %d is missing" % icon_id):
            check(images[0].startswith(b"\x89PNG\r\n\x1a\n"), "icon image %d is not a PNG" % icon_id)
            check(len(images[0]) == size, "icon image %d has the wrong size" % icon_id)
    check(sorted(sizes) == ICON_SIZES, "icon sizes %r, wanted %r" % (sorted(sizes), ICON_SIZES))


def check_manifest(resources):
    manifests = [v for (t, n, _), v in resources.items() if t == RT_MANIFEST and n == 1]
    if check(len(manifests) == 1, "no manifest with id 1"):
        text = manifests[0].decode("utf-8")
        check('name="Microsoft.Windows.Common-Controls"' in text
              and 'version="6.0.0.0"' in text, "manifest does not ask for common controls 6")


def main():
    rc_file, version, author, description = sys.argv[1:5]
    windres = shutil.which(WINDRES)
    if windres is None:
        print("skipped: %s not found (Debian package binutils-mingw-w64-x86-64)" % WINDRES)
        return SKIPPED
    command = [windres]
    # windres preprocesses with the MinGW compiler; the host's cpp does as well for this script.
    if shutil.which("x86_64-w64-mingw32-gcc") is None:
        command.append("--preprocessor=" + (shutil.which("cpp") or "cpp"))

    with tempfile.TemporaryDirectory() as work:
        outputs = {"res": os.path.join(work, "orvane.res"), "coff": os.path.join(work, "orvane.o")}
        for form, path in outputs.items():
            # Paths in the script are relative to its own folder, as rc.exe reads them.
            result = subprocess.run(command + ["-O", form, os.path.basename(rc_file), path],
                                    cwd=os.path.dirname(os.path.abspath(rc_file)),
                                    capture_output=True, text=True)
            if result.returncode != 0:
                print("windres -O %s failed:\n%s" % (form, result.stderr))
                return 1
        with open(outputs["res"], "rb") as f:
            resources = read_res(f.read())
        with open(outputs["coff"], "rb") as f:
            coff = f.read()

    check(all(language == 0 for (_, _, language) in resources),
          "resources not language-neutral: %r" % sorted({k[2] for k in resources}))
    versions = [v for (t, n, _), v in resources.items() if t == RT_VERSION and n == 1]
    if check(len(versions) == 1, "no version block with id 1"):
        check_version(versions[0], version, author, description)
        check(versions[0] in coff, "the object file lacks the version block")
    check_icons(resources)
    check_manifest(resources)

    for message in failures:
        print("FAILED: " + message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
