#!/usr/bin/env python3
"""Holds that every source file of the project compiles with clang too.

Reads a build's compile commands (CMake's compile_commands.json; the release
build's by default) and runs each one of a file of the source tree again
with clang++ and -fsyntax-only: the same standard, include paths,
definitions and warnings, no object written, and clang's warnings are errors
as g++'s are in the build. Runs the files in parallel.

Exit status 0 when every file compiles, 1 with clang's messages of each file
that does not.

    python3 tools/clang_syntax_check.py [--build DIR] [--jobs N] [--clang PROGRAM]
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
# Options that only produce output or tune code generation, and g++'s own
# warning switches, which clang does not know.
DROPPED = {"-c", "-Wno-restrict", "-Wno-maybe-uninitialized", "-gz", "-g", "-g1", "-ffunction-sections",
           "-fdata-sections"}
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}


def clang_command(entry, clang):
    """The entry's compile command as a syntax-only run of clang."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    result = [clang]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg in DROPPED_WITH_VALUE:
            skip = True
        elif arg in DROPPED or arg.startswith("-O") or arg == "-MD" or arg == "-MMD":
            pass
        else:
            result.append(arg)
    result += ["-fsyntax-only", "-Werror"]
    return result


def in_source_tree(path, build_dir):
    path = os.path.realpath(path)
    return path.startswith(ROOT + os.sep) and not path.startswith(os.path.realpath(build_dir) + os.sep)


def run(entry, clang):
    command = clang_command(entry, clang)
    done = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], done.returncode, done.stdout + done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--clang", default="clang++")
    options = parser.parse_args()

    with open(os.path.join(options.build, "compile_commands.json"), encoding="utf-8") as f:
        entries = [e for e in json.load(f) if in_source_tree(e["file"], options.build)]
    if not entries:
        print(f"clang syntax check: no source files in {options.build}/compile_commands.json", file=sys.stderr)
        return 1

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for file, code, output in pool.map(lambda e: run(e, options.clang), entries):
            if code != 0:
                failed += 1
                print(f"{os.path.relpath(file, ROOT)}: clang rejects it", file=sys.stderr)
                sys.stderr.write(output)
    print(f"clang syntax check: {len(entries) - failed} of {len(entries)} compile commands pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
