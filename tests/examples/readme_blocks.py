#!/usr/bin/env python3
"""Takes the Java code blocks out of README.md for the README check.

A block right below a marker line "<!-- example: PATH -->" must be the file PATH of the
repository, byte for byte: the example check builds and runs that file. Every other block is
written into OUT_DIR/N/, under the path its package and first top-level type give it, to be
compiled on its own. Prints one line per block: "example PATH" or "source FILE".
Usage: readme_blocks.py README OUT_DIR ; exits 1 when a marked block differs from its file.
"""
import os
import re
import sys

MARKER = re.compile(r"^<!-- example: (\S+) -->$")
TYPE = re.compile(r"^(?:public\s+)?(?:final\s+|abstract\s+)*(?:class|interface|enum|record)\s+(\w+)", re.M)
PACKAGE = re.compile(r"^package\s+([\w.]+)\s*;", re.M)


def blocks(lines):
    """(marker path or None, first line number, text) for every ```java block."""
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```java":
            marker = MARKER.match(lines[i - 1].strip()) if i > 0 else None
            end = next(j for j in range(i + 1, len(lines)) if lines[j].strip() == "```")
            indent = len(lines[i]) - len(lines[i].lstrip())
            # A block inside a list item is indented as deep as its fence.
            text = "".join(line[indent:] if line.startswith(lines[i][:indent]) else line.lstrip(" ")
                           for line in lines[i + 1:end])
            yield (marker.group(1) if marker else None), i + 1, text
            i = end
        i += 1


def main(readme, out_dir):
    root = os.path.dirname(os.path.abspath(readme))
    with open(readme, encoding="utf-8") as f:
        lines = f.readlines()
    failed = False
    for n, (path, line, text) in enumerate(blocks(lines)):
        if path:
            with open(os.path.join(root, path), encoding="utf-8") as f:
                if f.read() != text:
                    print(f"README.md:{line}: the block differs from {path}", file=sys.stderr)
                    failed = True
            print("example", path)
            continue
        kind = TYPE.search(text)
        if not kind:
            print(f"README.md:{line}: a Java block without a class", file=sys.stderr)
            failed = True
            continue
        package = PACKAGE.search(text)
        folder = os.path.join(out_dir, str(n), *(package.group(1).split(".") if package else []))
        os.makedirs(folder, exist_ok=True)
        source = os.path.join(folder, kind.group(1) + ".java")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        print("source", source)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(*sys.argv[1:])
