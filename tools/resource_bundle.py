#!/usr/bin/env python3
"""Turns a module's resource script into the resource bundle of a native build.

A Windows build compiles the script with windres; a Linux build runs this
instead, so that both builds carry the very same bitmaps and files. The script
is read with the subset of resource-script syntax the project uses:

    // and /* */ comments
    #include "other.rc"            (scripts beside this one; <system> includes
                                    are skipped)
    #include "ids.h"               (a header of #defines, read for its macros)
    #define NAME value             (object-like macros, and function-like ones
    #define NAME(a, b) body         of plain parameters, expanded in ids)
    #ifdef / #ifndef / #else / #endif  (RC_INVOKED counts as defined, as under
                                    windres)
    LANGUAGE primary, sub          (applies to the resources that follow)
    ID BITMAP "file.bmp"           (stored without the 14-byte file header)
    ID TYPENAME "file"             (a named custom type, stored as it is)
    NAME VERSIONINFO ... BEGIN ... END   (skipped: it has no native use)

An ID is an integer expression (numbers, macros, + - * / and parentheses),
so that the scripts and the gauges share framework/resource_ids.h.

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


MAX_EXPANSION = 10000  # tokens one id may grow to: a recursive macro is an error, not a hang


def is_identifier(token):
    return re.fullmatch(r"[A-Za-z_][A-Za-z_0-9]*", token) is not None


def evaluate(tokens, where):
    """Value of an integer expression of numbers, + - * / and parentheses."""
    position = 0

    def peek():
        return tokens[position] if position < len(tokens) else None

    def take():
        nonlocal position
        position += 1
        return tokens[position - 1]

    def primary():
        token = peek()
        if token is None:
            raise ScriptError(f"{where}: an id ends too early")
        take()
        if token == "(":
            value = expression()
            if peek() != ")":
                raise ScriptError(f"{where}: an id has no closing ')'")
            take()
            return value
        if token in ("-", "+"):
            value = primary()
            return -value if token == "-" else value
        return parse_int(token, where)

    def term():
        value = primary()
        while peek() in ("*", "/"):
            operator, right = take(), primary()
            if operator == "/" and right == 0:
                raise ScriptError(f"{where}: an id divides by zero")
            value = value * right if operator == "*" else int(value / right)
        return value

    def expression():
        value = term()
        while peek() in ("+", "-"):
            operator, right = take(), term()
            value = value + right if operator == "+" else value - right
        return value

    value = expression()
    if position != len(tokens):
        raise ScriptError(f"{where}: unexpected {tokens[position]!r} in an id")
    return value


class Reader:
    def __init__(self):
        self.language = DEFAULT_LANGUAGE
        self.resources = []  # (type id, type name or None, id, language, data)
        self.files_read = []
        self.including = []
        # name -> (parameter list or None, body tokens); RC_INVOKED as windres has it
        self.macros = {"RC_INVOKED": (None, ["1"])}

    def expand(self, tokens, where):
        """The tokens with every macro replaced, repeatedly, up to a bound."""
        out = []
        pending = list(tokens)
        while pending:
            if len(out) + len(pending) > MAX_EXPANSION:
                raise ScriptError(f"{where}: a macro expands without end")
            token = pending.pop(0)
            macro = self.macros.get(token) if is_identifier(token) else None
            if macro is None:
                out.append(token)
                continue
            parameters, body = macro
            if parameters is None:
                pending[:0] = body
                continue
            if not pending or pending[0] != "(":
                out.append(token)  # a function-like macro's name without arguments
                continue
            pending.pop(0)
            arguments, current, depth = [], [], 0
            while True:
                if not pending:
                    raise ScriptError(f"{where}: {token}( has no closing ')'")
                part = pending.pop(0)
                if part == ")" and depth == 0:
                    arguments.append(current)
                    break
                if part == "," and depth == 0:
                    arguments.append(current)
                    current = []
                    continue
                depth += part == "("
                depth -= part == ")"
                current.append(part)
            if arguments == [[]] and not parameters:
                arguments = []
            if len(arguments) != len(parameters):
                raise ScriptError(f"{where}: {token} takes {len(parameters)} arguments, given {len(arguments)}")
            named = dict(zip(parameters, arguments))
            replaced = []
            for part in body:
                replaced.extend(["("] + named[part] + [")"] if part in named else [part])
            pending[:0] = replaced
        return out

    def directive(self, line, where, active):
        """Applies one preprocessor line; returns the new conditional stack."""
        match = re.match(r"#\s*(\w+)\s*(.*)$", line)
        word, rest = (match.group(1), match.group(2).strip()) if match else ("", "")
        if word in ("ifdef", "ifndef"):
            defined = rest in self.macros
            return active + [(defined if word == "ifdef" else not defined) and all(active)]
        if word == "else":
            if not active:
                raise ScriptError(f"{where}: #else without #if")
            return active[:-1] + [not active[-1] and all(active[:-1])]
        if word == "endif":
            if not active:
                raise ScriptError(f"{where}: #endif without #if")
            return active[:-1]
        if word == "if":
            raise ScriptError(f"{where}: #if is not read here; use #ifdef or #ifndef")
        if not all(active):
            return active
        if word == "define":
            definition = re.match(r"([A-Za-z_]\w*)(\(([^)]*)\))?\s*(.*)$", rest)
            if not definition:
                raise ScriptError(f"{where}: a #define without a name")
            parameters = None
            if definition.group(2):
                parameters = [p.strip() for p in definition.group(3).split(",") if p.strip()]
            body = [token for _, token in tokenize(definition.group(4), where)]
            self.macros[definition.group(1)] = (parameters, body)
        elif word == "undef":
            self.macros.pop(rest, None)
        return active

    def read_header(self, path):
        """A header of #defines: its macros, nothing else."""
        path = os.path.abspath(path)
        if path in self.including:
            raise ScriptError(f"{path}: includes itself")
        self.including.append(path)
        self.files_read.append(path)
        try:
            with open(path, encoding="utf-8") as f:
                text = strip_comments(f.read())
        except OSError as error:
            raise ScriptError(f"cannot read {path}: {error.strerror}") from None
        active = []
        for number, line in enumerate(text.splitlines(), 1):
            stripped = line.strip()
            if not stripped.startswith("#"):
                continue  # code for the compilers, out of the scripts' sight
            where = f"{path}:{number}"
            include = re.match(r'#\s*include\s+"([^"]+)"', stripped)
            if include and all(active):
                self.read_header(os.path.join(os.path.dirname(path), include.group(1)))
            elif not include:
                active = self.directive(stripped, where, active)
        if active:
            raise ScriptError(f"{path}: an #ifdef has no #endif")
        self.including.pop()

    def read_script(self, path):
        path = os.path.abspath(path)
        if path in self.including:
            raise ScriptError(f"{path}: includes itself")
        self.including.append(path)
        self.files_read.append(path)
        with open(path, encoding="utf-8") as f:
            text = strip_comments(f.read())
        directory = os.path.dirname(path)

        # Preprocessor lines first: quoted includes are read in place, headers
        # for their macros; <system> includes have nothing the bundle needs.
        pending = []
        active = []
        for number, line in enumerate(text.splitlines(), 1):
            stripped = line.strip()
            if stripped.startswith("#"):
                match = re.match(r'#\s*include\s+"([^"]+)"', stripped)
                if match and all(active):
                    self.parse_tokens(pending, path, directory)
                    pending = []
                    included = os.path.join(directory, match.group(1))
                    if included.endswith(".h"):
                        self.read_header(included)
                    else:
                        self.read_script(included)
                elif not match and not re.match(r"#\s*include\b", stripped):
                    active = self.directive(stripped, f"{path}:{number}", active)
                continue
            if all(active):
                pending.extend((number, token) for _, token in tokenize(line, path))
        if active:
            raise ScriptError(f"{path}: an #ifdef has no #endif")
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
            if take(i + 1).upper() == "VERSIONINFO":
                i = self.skip_block(tokens, i + 2, path)
                continue
            # The id: every token up to the type name, which the quoted file
            # name follows; macros expanded, then evaluated.
            start = i
            while not take(i + 2).startswith('"'):
                i += 1
            resource_id = evaluate(self.expand([token for _, token in tokens[start:i + 1]], where(start)),
                                   where(start))
            kind = take(i + 1).upper()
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
