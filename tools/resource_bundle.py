#!/usr/bin/env python3
"""Turns a module's resource script into the resource bundle of a native build.

A Windows build compiles the script with windres; a Linux build runs this
instead, so that both builds carry the very same bitmaps and files. The script
is read with the subset of resource-script syntax the project uses:

    // and /* */ comments
    #include "other.rc"            (scripts beside this one; <system> includes
                                    and other preprocessor lines are skipped)
    LANGUAGE primary, sub          (applies to the resources that follow)
    ID BITMAP "file.bmp"           (stored without the 14-byte file header)
    ID TYPENAME "file"             (a named custom type, stored as it is)
    NAME VERSIONINFO ... BEGIN ... END   (skipped: it has no native use)

The output is a C++ source that defines gauge_resource_bundle (in the ELF
section the host reads) and gauge_resource_bundle_size, in the layout that
framework/resource_bundle.h reads, plus a depfile naming every file read.

Usage: resource_bundle.py [--script FILE.rc] --output FILE.cpp [--depfile FILE.d]
Without --script the bundle is empty.
"""
import argparse
import os
import re
import struct
import sys

MAGIC = 0x42535247  # "GRSB"
VERSION = 1
TYPE_BITMAP = 2
DEFAULT_LANGUAGE = 0x409  # what windres assumes before any LANGUAGE statement
BMP_FILE_HEADER_SIZE = 14
NUMERIC_TYPES = {"BITMAP": TYPE_BITMAP, "RCDATA": 10}


class ScriptError(Exception):
    pass


def tokenize(text, path):
    """Yields (line, token) pairs; strings keep their quotes."""
    token_re = re.compile(r'"(?:[^"\\\n]|\\.)*"|[A-Za-z_0-9]+|,|[^\sA-Za-z_0-9,"]')
    for number, line in enumerate(text.splitlines(), 1):
        for token in token_re.findall(line):
            yield number, token


def strip_comments(text):
    # Keeps newlines so that line numbers in messages stay right.
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    pattern = r'"(?:[^"\\\n]|\\.)*"|//[^\n]*|/\*.*?\*/'
    return re.sub(pattern, lambda m: m.group(0) if m.group(0).startswith('"') else blank(m),
                  text, flags=re.S)


def parse_int(token, where):
    try:
        return int(token, 0)
    except ValueError:
        raise ScriptError(f"{where}: expected a number, found {token!r}") from None


def unquote(token, where):
    if len(token) < 2 or token[0] != '"' or token[-1] != '"':
        raise ScriptError(f"{where}: expected a quoted file name, found {token!r}")
    return token[1:-1].replace("\\\\", "\\").replace('\\"', '"')


class Reader:
    def __init__(self):
        self.language = DEFAULT_LANGUAGE
        self.resources = []  # (type id, type name or None, id, language, data)
        self.files_read = []
        self.including = []

    def read_script(self, path):
        path = os.path.abspath(path)
        if path in self.including:
            raise ScriptError(f"{path}: includes itself")
        self.including.append(path)
        self.files_read.append(path)
        with open(path, encoding="utf-8") as f:
            text = strip_comments(f.read())
        directory = os.path.dirname(path)

        # Preprocessor lines first: quoted includes are read in place.
        statements = []
        for number, line in enumerate(text.splitlines(), 1):
            stripped = line.strip()
            if stripped.startswith("#"):
                match = re.match(r'#\s*include\s+"([^"]+)"', stripped)
                if match:
                    statements.append(("include", number, match.group(1)))
                continue  # <system> includes, defines: nothing the bundle needs
            statements.append(("line", number, line))

        pending = []
        for kind, number, content in statements:
            if kind == "include":
                self.parse_tokens(pending, path, directory)
                pending = []
                self.read_script(os.path.join(directory, content))
            else:
                pending.extend((number, token) for _, token in tokenize(content, path))
        self.parse_tokens(pending, path, directory)
        self.including.pop()

    def parse_tokens(self, tokens, path, directory):
        i = 0

        def where(k):
            return f"{path}:{tokens[min(k, len(tokens) - 1)][0]}"

        def take(k):
            if k >= len(tokens):
                raise ScriptError(f"{path}: the script ends in the middle of a statement")
            return tokens[k][1]

        while i < len(tokens):
            word = take(i)
            if word.upper() == "LANGUAGE":
                primary = parse_int(take(i + 1), where(i + 1))
                if take(i + 2) != ",":
                    raise ScriptError(f"{where(i + 2)}: LANGUAGE needs two numbers")
                sub = parse_int(take(i + 3), where(i + 3))
                self.language = (sub << 10) | primary
                i += 4
                continue
            kind = take(i + 1).upper()
            if kind == "VERSIONINFO":
                i = self.skip_block(tokens, i + 2, path)
                continue
            resource_id = parse_int(word, where(i))
            file_name = unquote(take(i + 2), where(i + 2))
            file_path = os.path.join(directory, file_name)
            try:
                with open(file_path, "rb") as f:
                    data = f.read()
            except OSError as error:
                raise ScriptError(f"{where(i + 2)}: cannot read {file_path}: {error.strerror}") from None
            self.files_read.append(os.path.abspath(file_path))
            if kind == "BITMAP":
                if len(data) < BMP_FILE_HEADER_SIZE or data[:2] != b"BM":
                    raise ScriptError(f"{where(i + 2)}: {file_path} is not a BMP file")
                data = data[BMP_FILE_HEADER_SIZE:]
            if kind in NUMERIC_TYPES:
                self.resources.append((NUMERIC_TYPES[kind], None, resource_id, self.language, data))
            else:
                self.resources.append((0, kind, resource_id, self.language, data))
            i += 3

    @staticmethod
    def skip_block(tokens, i, path):
        # Header statements up to BEGIN, then nested BEGIN/END pairs.
        while i < len(tokens) and tokens[i][1].upper() not in ("BEGIN", "{"):
            i += 1
        depth = 0
        while i < len(tokens):
            word = tokens[i][1].upper()
            if word in ("BEGIN", "{"):
                depth += 1
            elif word in ("END", "}"):
                depth -= 1
                if depth == 0:
                    return i + 1
            i += 1
        raise ScriptError(f"{path}: a VERSIONINFO block has no END")


def build_blob(resources):
    seen = set()
    for type_id, type_name, resource_id, language, _ in resources:
        key = (type_id, type_name, resource_id, language)
        if key in seen:
            raise ScriptError(f"resource {type_name or type_id} {resource_id} is defined twice")
        seen.add(key)

    header_size = 12 + 32 * len(resources)
    names = bytearray()
    name_offsets = {}
    for _, type_name, _, _, _ in resources:
        if type_name is not None and type_name not in name_offsets:
            name_offsets[type_name] = header_size + len(names)
            names += type_name.encode("ascii") + b"\0"
    data_start = header_size + len(names)
    data_start += -data_start % 4

    entries = bytearray()
    body = bytearray()
    for type_id, type_name, resource_id, language, data in resources:
        offset = data_start + len(body)
        entries += struct.pack("<8I", type_id, name_offsets.get(type_name, 0), resource_id,
                               language, offset, len(data), 0, 0)
        body += data
        body += b"\0" * (-len(body) % 4)
    blob = struct.pack("<3I", MAGIC, VERSION, len(resources)) + entries + names
    blob += b"\0" * (data_start - len(blob))
    return bytes(blob + body)


def cpp_string_lines(blob, width=96):
    # Octal escapes are always three digits, so a following digit cannot join them.
    plain = set(range(0x20, 0x7F)) - {ord('"'), ord("\\"), ord("?")}
    line = []
    for n, byte in enumerate(blob, 1):
        line.append(chr(byte) if byte in plain else f"\\{byte:03o}")
        if n % width == 0:
            yield '"' + "".join(line) + '"'
            line = []
    if line or not blob:
        yield '"' + "".join(line) + '"'


def write_source(path, blob, script):
    origin = os.path.basename(script) if script else "no resource script"
    lines = [
        f"// Generated from {origin} by tools/resource_bundle.py; do not edit.",
        '#include "framework/resource_bundle.h"',
        "",
        "// One byte more than the bundle for the literal's terminating zero.",
        '__attribute__((section("gauge_resources"), used, aligned(16)))',
        f"extern const uint8_t gauge_resource_bundle[{len(blob) + 1}] =",
    ]
    lines += ["    " + chunk for chunk in cpp_string_lines(blob)]
    lines[-1] += ";"
    lines += [f"extern const uint32_t gauge_resource_bundle_size = {len(blob)};", ""]
    text = "\n".join(lines)
    # Rewritten only when it changes, so an unchanged bundle rebuilds nothing.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def write_depfile(path, output, files):
    def escape(name):
        return name.replace("\\", "\\\\").replace(" ", "\\ ").replace("#", "\\#").replace("$", "$$")
    deps = " \\\n  ".join(escape(name) for name in dict.fromkeys(files))
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"{escape(os.path.abspath(output))}: {deps}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script")
    parser.add_argument("--output", required=True)
    parser.add_argument("--depfile")
    args = parser.parse_args()
    reader = Reader()
    try:
        if args.script:
            reader.read_script(args.script)
        blob = build_blob(reader.resources)
    except (ScriptError, OSError) as error:
        print(f"resource_bundle: {error}", file=sys.stderr)
        return 1
    write_source(args.output, blob, args.script)
    if args.depfile:
        write_depfile(args.depfile, args.output, reader.files_read)
    return 0


if __name__ == "__main__":
    sys.exit(main())
