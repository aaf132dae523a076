#!/usr/bin/env python3
"""Holds that every source file of the project compiles with clang too.

Configures the build's preset (the release build's by default; the preset
is the build folder's name) once more with clang++ as the compiler, in the
folder "clang-syntax" inside the build, and runs each of that configuration's
compile commands of a file of the source tree with -fsyntax-only: the
standard, include paths, definitions and warning flags CMake gives clang for
that build, no object written, and clang's warnings are errors as g++'s are
in the build. Runs the files in parallel.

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
# Options that only produce output or tune code generation.
DROPPED = {"-c", "-gz", "-g", "-g1", "-ffunction-sections", "-fdata-sections"}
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


def configure_with_clang(build_dir, clang):
    """The folder of the build's preset configured with clang, or None (with
    CMake's messages) when that fails."""
    preset = os.path.basename(os.path.normpath(build_dir))
    folder = os.path.join(build_dir, "clang-syntax")
    done = subprocess.run(["cmake", "--preset", preset, "-B", folder, f"-DCMAKE_CXX_COMPILER={clang}"],
                          cwd=ROOT, capture_output=True, text=True)
    if done.returncode != 0:
        print(f"clang syntax check: cannot configure the {preset} preset with {clang}", file=sys.stderr)
        sys.stderr.write(done.stdout + done.stderr)
        return None
    return folder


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

    folder = configure_with_clang(options.build, options.clang)
    if folder is None:
        return 1
    with open(os.path.join(folder, "compile_commands.json"), encoding="utf-8") as f:
        entries = [e for e in json.load(f) if in_source_tree(e["file"], options.build)]
    if not entries:
        print(f"clang syntax check: no source files in {folder}/compile_commands.json", file=sys.stderr)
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
