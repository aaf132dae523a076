#!/usr/bin/env python3
"""The referee: reads Pascal sources with our parser (kivdev parse --routines)
and with Free Pascal's parser library (passrc_dump, built on fcl-passrc) and
compares them routine by routine: the qualified name, the heading's line, the
line of the body's begin, the names of the local declarations and the lines
of the first and last top-level statements.

    referee.py [--kivdev PATH] [--passrc PATH] [--target N] [--define SYM]...
               [--search DIR]... [--full] [--mode MODE] [--list FILE]
               [--jobs N] [--quiet] FILE...

Both parsers get the same conditional symbols: the target's own (kivdev
targets --defines N) and each --define. Our side parses each file alone
(--full: with the units it uses, found through --search folders; the
referee looks for include files there too). Output: one
line per difference,
    diff TAB <file> TAB <routine> TAB <kind> TAB <ours> TAB <referee's>
(kind: heading, begin, locals, first, last, only-ours, only-referee), one
line per file either side could not read,
    unread TAB <file> TAB ours|referee TAB <message>
and a summary. Exit status 0 when the two agree on every routine, 1 when any
routine differs or a file was not read, 2 on a usage error.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys

FIELDS = ("heading", "begin", "locals", "first", "last")


def tool_path(given, env, name):
    if given:
        return given
    if os.environ.get(env):
        return os.environ[env]
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(here, name)


def run(cmd):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    except subprocess.TimeoutExpired:
        return 124, "", "timed out"
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def routines_of(text):
    """The routine lines of a listing: (name, heading, begin, locals, first,
    last); the name without generic parameters (ours writes their count)."""
    out = []
    for line in text.splitlines():
        parts = line.split("\t")
        if parts[0] == "routine" and len(parts) == 7:
            out.append((re.sub(r"<[^<>]*>", "", parts[1]),) + tuple(parts[2:]))
    return out


def paired(ours, theirs):
    """The routines of both sides in pairs (None for a side without it): by
    name and heading line first, then the rest of each name in order."""
    pairs = []
    left_a = collections.defaultdict(list)
    left_b = collections.defaultdict(list)
    theirs_at = collections.defaultdict(list)
    for r in theirs:
        theirs_at[(r[0].lower(), line_value(r[1]))].append(r)
    for r in ours:
        same = theirs_at.get((r[0].lower(), line_value(r[1])))
        if same:
            pairs.append((r, same.pop(0)))
        else:
            left_a[r[0].lower()].append(r)
    for rs in theirs_at.values():
        for r in rs:
            left_b[r[0].lower()].append(r)
    for name in sorted(set(left_a) | set(left_b)):
        a = sorted(left_a.get(name, []), key=lambda r: line_key(r[1]))
        b = sorted(left_b.get(name, []), key=lambda r: line_key(r[1]))
        for i in range(max(len(a), len(b))):
            pairs.append((a[i] if i < len(a) else None, b[i] if i < len(b) else None))
    return pairs


def line_key(text):
    file, _, line = text.rpartition(":")
    return (file.lower(), int(line) if line.isdigit() else -1)


def line_value(text):
    """A line field; the include file's name compared without letter case."""
    file, sep, line = text.rpartition(":")
    return file.lower() + sep + line


def field_values(r):
    # Names compared as a set: the referee files same-named overloads as one.
    locals_ = sorted(set(n.lower() for n in r[3].split(",") if n))
    return {"heading": line_value(r[1]), "begin": line_value(r[2]), "locals": ",".join(locals_),
            "first": line_value(r[4]), "last": line_value(r[5])}


def compare_file(path, args, ours_cmd, referee_cmd, stats, out):
    code, text, err = run(ours_cmd + [path])
    ours_error = None
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) >= 4 and parts[2] == "error" and os.path.basename(parts[0]) == os.path.basename(path):
            ours_error = parts[3]
    if code not in (0, 1):
        ours_error = "exit status %d %s" % (code, err.strip()[:200])
    rcode, rtext, rerr = run(referee_cmd + [path])
    referee_error = None
    for line in rtext.splitlines():
        if line.startswith("error\t"):
            referee_error = line.split("\t", 2)[-1]
    if rcode not in (0, 1):
        referee_error = "exit status %d %s" % (rcode, rerr.strip()[:200])
    if referee_error is not None:
        stats["unread-referee"] += 1
        out.append("unread\t%s\treferee\t%s" % (path, referee_error))
        return
    if ours_error is not None:
        stats["unread-ours"] += 1
        out.append("unread\t%s\tours\t%s" % (path, ours_error))
        return
    stats["files"] += 1
    for a, b in paired(routines_of(text), routines_of(rtext)):
        stats["compared"] += 1
        if a is None or b is None:
            kind = "only-referee" if a is None else "only-ours"
            r = a or b
            stats["different"] += 1
            stats[kind] += 1
            out.append("diff\t%s\t%s\t%s\t%s\t%s" % (path, r[0], kind, "" if a is None else r[1], "" if b is None else r[1]))
            continue
        va, vb = field_values(a), field_values(b)
        kinds = [f for f in FIELDS if va[f] != vb[f]]
        if not kinds:
            stats["equal"] += 1
            continue
        stats["different"] += 1
        for f in kinds:
            stats[f] += 1
            out.append("diff\t%s\t%s\t%s\t%s\t%s" % (path, a[0], f, va[f], vb[f]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--kivdev")
    ap.add_argument("--passrc")
    ap.add_argument("--target", default="119")
    ap.add_argument("--define", action="append", default=[])
    ap.add_argument("--search", action="append", default=[])
    ap.add_argument("--full", action="store_true")
    ap.add_argument("--mode", default="delphi")
    ap.add_argument("--list", help="a file naming one source file a line")
    ap.add_argument("--jobs", type=int, default=1, help="files compared at once")
    ap.add_argument("--quiet", action="store_true", help="the summary alone")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()
    files = list(args.files)
    if args.list:
        with open(args.list) as f:
            files += [l.strip() for l in f if l.strip()]
    if not files:
        ap.print_usage(sys.stderr)
        return 2
    kivdev = tool_path(args.kivdev, "KIVDEV", "kivdev")
    passrc = tool_path(args.passrc, "PASSRC_DUMP", "passrc_dump")
    code, text, err = run([kivdev, "targets", "--defines", args.target])
    if code != 0:
        sys.stderr.write("referee: kivdev targets --defines %s: %s\n" % (args.target, err.strip()))
        return 2
    defines = [l for l in text.splitlines() if l] + args.define
    ours_cmd = [kivdev, "parse", "--routines", "--target", args.target]
    for d in args.define:
        ours_cmd += ["--define", d]
    for s in args.search:
        ours_cmd += ["--search", s]
    if not args.full:
        ours_cmd.append("--quick")
    referee_cmd = [passrc, "-M" + args.mode] + ["-d" + d for d in defines] + ["-I" + s for s in args.search]

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        def one(path):
            s, o = collections.Counter(), []
            compare_file(path, args, ours_cmd, referee_cmd, s, o)
            return s, o
        results = list(pool.map(one, files))
    stats = collections.Counter()
    out = []
    for s, o in results:
        stats.update(s)
        out += o
    if not args.quiet:
        for line in out:
            print(line)
    print("files %d read by both, %d not read by ours, %d not read by the referee" %
          (stats["files"], stats["unread-ours"], stats["unread-referee"]))
    print("routines %d compared, %d equal, %d different" % (stats["compared"], stats["equal"], stats["different"]))
    kinds = ["%s %d" % (k, stats[k]) for k in FIELDS + ("only-ours", "only-referee") if stats[k]]
    if kinds:
        print("differences: " + ", ".join(kinds))
    return 0 if stats["different"] == 0 and stats["unread-ours"] == 0 and stats["unread-referee"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
