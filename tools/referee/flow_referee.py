#!/usr/bin/env python3
"""The flow referee: compares our flow findings with Free Pascal's hints on
the same code.

Free Pascal (fpc -Mdelphi) compiles the given main files (programs or units,
each with the units it uses) without linking, with its hints and notes on and
its conditional directives traced (-vc); our engine analyses a generated
program that uses every unit fpc compiled, with fpc's conditional symbols as
its project's defines. A finding and a hint are paired when they name the
same fact in the same routine:

    WARN3, WARN7, WARN8  fpc 5036 5037 5057 5058 ("does not seem to be initialized")
                         (5089 5090 5091, the managed-type forms, counted apart:
                         a managed local starts out empty in Delphi)
    WARN5                fpc 5027 5026 ("is assigned but never used")
    REDU24               fpc 5025 ("not used")
    REDU6                fpc 5027: no fpc message says "set twice before a read",
                         so this row shows the overlap only
    WARN18               fpc 5033 5093 ("Function result does not seem to be set")
    WARN20               fpc 6018 ("unreachable code")

A routine is compared only when both read it the same way: our parser lists
it, fpc compiled its file without an error in it, and every code line between
its heading and its last statement is active for both or inactive for both
(ours: kivdev prescan; fpc: the skipped ranges of its -vc trace), and no
directive there shares its line with code. Lines of include files count only
in routines without conditional directives.

    flow_referee.py --root DIR --main FILE... [--unit-dir DIR]... [--include-dir DIR]...
                    [--fpc-option OPT]... [--target-symbols-only] [--skip-unit NAME]...
                    [--target N] [--kivdev PATH] [--work DIR] [--jobs N]
                    [--examples N] [--list-file FILE]

--root is the project's top folder: fpc reads a mirror of it in WORK (links to
its files) in which the directives that silence these hints ({$HINTS OFF},
{$NOTES OFF}, {$WARNINGS OFF}, {$WARN 5036 OFF} ...) are blanked, line and
column kept. --main, --unit-dir and --include-dir are paths below --root.
Output: a table per check (both, ours only, fpc only, agreement), then up to
--examples lines of each side's unpaired findings; --list-file writes every
paired and unpaired item, one a line:
    CHECK TAB both|ours|fpc TAB file:line TAB name TAB routine TAB detail
"""
import argparse
import collections
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys

UNINIT = {"5036", "5037", "5057", "5058"}
UNINIT_MANAGED = {"5089", "5090", "5091"}
# The managed-type forms: a managed local or result starts out empty in
# Delphi, so these are counted apart and left out of the agreement.
MANAGED = UNINIT_MANAGED | {"5093"}
# The hint forms of "not initialized": fpc gives them for a variable passed
# to a var parameter (or whose address is taken), which Delphi code does to
# receive a value; counted apart too.
VAR_PASSED = {"5057", "5058"}
PAIRS = [
    ("WARN3", UNINIT | UNINIT_MANAGED), ("WARN7", UNINIT | UNINIT_MANAGED), ("WARN8", UNINIT | UNINIT_MANAGED),
    ("WARN5", {"5027", "5026"}), ("REDU24", {"5025"}), ("REDU6", {"5027"}),
    ("WARN18", {"5033", "5093"}), ("WARN20", {"6018"}),
]
ROUTINE_KEYED = {"WARN18", "WARN20"}
OUR_CODES = sorted({p[0].split("/")[0] for p in PAIRS})
FPC_CODES = set().union(*(p[1] for p in PAIRS))
# The directives that silence the compared messages (a numbered $WARN only
# for the compared numbers).
MUTING = re.compile(r"\{\$(?:HINTS|NOTES|WARNINGS)\s+OFF[^}]*\}|\{\$WARN\s+(\d+)\s+OFF[^}]*\}", re.I)
DIRECTIVE = re.compile(r"\{\$(IF|IFDEF|IFNDEF|IFOPT|ELSE|ELSEIF|ENDIF|IFEND)\b", re.I)
COMMENT = re.compile(r"\{[^}]*\}|\(\*.*?\*\)|//.*$")
FPC_LINE = re.compile(r"^(.+?)\((\d+)(?:,(\d+))?\)\s+(?:(Warning|Hint|Note|Error|Fatal):\s+)?\((\d+)\)\s*(.*)$")
QUOTED = re.compile(r'"([^"]+)"')


def run(cmd, cwd=None, timeout=3600):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        return 124, ""
    return p.returncode, p.stdout.decode("utf-8", "replace")


def mirror(root, dest):
    """Links to every file of root below dest; a file with a muting directive
    is copied with the directive blanked (same length, newlines kept)."""
    muted = []
    for dirpath, _, files in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        os.makedirs(os.path.join(dest, rel), exist_ok=True)
        for f in files:
            src = os.path.join(dirpath, f)
            dst = os.path.join(dest, rel, f)
            if os.path.lexists(dst):
                os.remove(dst)
            if f.lower().endswith((".pas", ".inc", ".dpr", ".pp", ".lpr")):
                with open(src, "rb") as fh:
                    text = fh.read().decode("latin-1")

                def blank(m):
                    if m.group(1) and m.group(1) not in FPC_CODES:
                        return m.group(0)
                    return re.sub(r"[^\n]", " ", m.group(0))
                new = MUTING.sub(blank, text)
                if new != text:
                    with open(dst, "wb") as fh:
                        fh.write(new.encode("latin-1"))
                    muted.append(os.path.join(rel, f))
                    continue
            os.symlink(src, dst)
    stand_in_resources(dest)
    return muted


RESOURCE = re.compile(r"\{\$(?:R|RESOURCE)\s+'?([^\s'}]+)", re.I)


def stand_in_resources(dest):
    """An empty file for each resource file a source names and the project
    does not have (its sources are kept, its compiled resources not): fpc
    stops a unit at a missing one, and takes an empty one."""
    for dirpath, _, files in os.walk(dest):
        for f in files:
            if not f.lower().endswith((".pas", ".dpr", ".inc", ".pp", ".lpr")):
                continue
            with open(os.path.join(dirpath, f), "rb") as fh:
                text = fh.read().decode("latin-1")
            for m in RESOURCE.finditer(text):
                name = m.group(1).replace("\\", "/")
                if name.startswith("*"):
                    name = os.path.splitext(f)[0] + name[1:]
                if not name.lower().endswith(".res"):
                    continue
                path = os.path.normpath(os.path.join(dirpath, name))
                if path.startswith(dest + os.sep) and not os.path.lexists(path):
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    open(path, "wb").close()


def fpc_symbols(work):
    """The conditional symbols fpc defines by itself in Delphi mode on this
    machine, from its trace of an empty program."""
    path = os.path.join(work, "symbols.pas")
    with open(path, "w") as fh:
        fh.write("program symbols;\n{$mode delphi}\nbegin\nend.\n")
    out_dir = os.path.join(work, "symbols")
    os.makedirs(out_dir, exist_ok=True)
    _, text = run(["fpc", "-Mdelphi", "-vc", "-Cn", "-FU" + out_dir, "-FE" + out_dir, path])
    names = []
    for line in text.splitlines():
        m = re.search(r"Macro defined: (\w+)", line)
        if m and m.group(1) not in names:
            names.append(m.group(1))
        m = re.search(r"Macro undefined: (\w+)", line)
        if m and "(" not in line.split("Macro")[0] and m.group(1) in names:
            names.remove(m.group(1))
    return names


class FpcSide:
    def __init__(self):
        self.hints = []          # (file, line, code, name, text)
        self.compiled = []       # unit and program files, in order
        self.errors = set()      # files with an error or fatal message
        self.events = collections.defaultdict(list)  # file -> [(line, skipping)]

    def read(self, text, mapping):
        seen = set()
        for raw in text.splitlines():
            m = re.match(r"^\((\d+)\) Compiling (.+)$", raw.strip())
            if m and m.group(1) == "3104":
                f = mapping(os.path.normpath(m.group(2)))
                if f not in self.compiled:
                    self.compiled.append(f)
                continue
            m = FPC_LINE.match(raw)
            if not m:
                continue
            f, line, kind, code, msg = mapping(os.path.normpath(m.group(1))), int(m.group(2)), m.group(4), m.group(5), m.group(6)
            if kind in ("Error", "Fatal"):
                self.errors.add(f)
            elif code in FPC_CODES:
                q = QUOTED.search(msg)
                key = (f, line, code, q.group(1) if q else "")
                if key not in seen:
                    seen.add(key)
                    self.hints.append((f, line, code, q.group(1) if q else "", msg))
            elif code == "2039" or (code.startswith("20") and " found" in msg):
                self.events[f].append((line, code == "2039"))

    def inactive(self, f):
        """The lines fpc skipped in f: strictly between a "Skipping until"
        and the directive that ended the skip. A file read more than once
        counts a line as skipped only when every reading skipped it."""
        readings, cur, last = [], set(), 0
        ev = self.events.get(f, [])
        skipping, start = False, 0
        for i, (line, skip) in enumerate(ev):
            if line < last and not skipping:
                readings.append(cur)
                cur = set()
            last = line
            if skip:
                if not skipping:
                    skipping, start = True, line
                continue
            if skipping:
                nxt = ev[i + 1] if i + 1 < len(ev) else None
                if nxt is not None and nxt[1]:
                    continue
                cur.update(range(start + 1, line))
                skipping = False
        readings.append(cur)
        out = readings[0]
        for r in readings[1:]:
            out &= r
        return out


def routines_of(text, path):
    """Our parser's routines of one file: (name, file, heading, end, locals)
    where end is the line of the last statement (or of the begin)."""
    out = []
    for line in text.splitlines():
        p = line.split("\t")
        if p[0] != "routine" or len(p) != 7:
            continue

        def loc(v):
            fl, _, n = v.rpartition(":")
            return (fl or path, int(n)) if n.isdigit() else (None, None)
        hf, hl = loc(p[2])
        bf, bl = loc(p[3])
        lf, ll = loc(p[6])
        end = max(x for x in (hl, bl if bf == hf else None, ll if lf == hf else None) if x is not None)
        out.append((p[1], os.path.normpath(hf if os.path.isabs(hf) else os.path.join(os.path.dirname(path), hf)) if hf != path else path,
                    hl, end + 1, frozenset(n.lower() for n in p[4].split(",") if n)))
    return out


def our_status(kivdev, target, defines, path):
    """Our reading of the code lines of path: line -> active (True/False)."""
    cmd = [kivdev, "prescan", "--target", str(target)]
    for d in defines:
        cmd += ["--define", d]
    code, text = run(cmd + [path], timeout=600)
    status = {}
    for line in text.splitlines():
        p = line.split("\t")
        if len(p) >= 3 and p[1] == "0" and p[2].isdigit():
            if p[0] in ("stInvalid", "stPartInvalid"):
                status[int(p[2])] = False
            elif p[0] not in ("stBlank", "stCommentAsterisk", "stCommentCurly", "stCommentSlash"):
                status[int(p[2])] = True
    return status


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", required=True)
    ap.add_argument("--main", action="append", required=True)
    ap.add_argument("--unit-dir", action="append", default=[])
    ap.add_argument("--include-dir", action="append", default=[])
    ap.add_argument("--fpc-option", action="append", default=[],
                    help="another option for fpc, e.g. -Fu of a folder outside --root (repeatable)")
    ap.add_argument("--target", type=int, default=124)
    ap.add_argument("--kivdev", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                     "../../build/release/tools/kivdev"))
    ap.add_argument("--work", default="/tmp/flow_referee")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--examples", type=int, default=25)
    ap.add_argument("--seed", default="flow-referee")
    ap.add_argument("--list-file")
    ap.add_argument("--skip-unit", action="append", default=[],
                    help="a unit our generated program leaves out (one our run cannot read to its end)")
    ap.add_argument("--target-symbols-only", action="store_true",
                    help="our side without fpc's symbols (for code whose FPC branches hold FPC-only syntax)")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    work = os.path.abspath(args.work)
    kivdev = os.path.abspath(args.kivdev)
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    shadow = os.path.join(work, "src")
    muted = mirror(root, shadow)
    print("mirror: %d files with muting directives blanked: %s" % (len(muted), ", ".join(muted[:8])))
    symbols = [] if args.target_symbols_only else fpc_symbols(work)

    def to_corpus(p):
        p = os.path.abspath(p if os.path.isabs(p) else os.path.join(shadow, p))
        return os.path.join(root, os.path.relpath(p, shadow)) if p.startswith(shadow + os.sep) else p

    # Free Pascal's side.
    fpc = FpcSide()
    out_dir = os.path.join(work, "fpc")
    os.makedirs(out_dir)
    opts = ["-Mdelphi", "-Cn", "-vq", "-vb", "-vhnwc", "-FU" + out_dir, "-FE" + out_dir]
    opts += ["-Fu" + os.path.join(shadow, d) for d in args.unit_dir]
    opts += ["-Fi" + os.path.join(shadow, d) for d in args.include_dir + args.unit_dir]
    opts += args.fpc_option
    main_codes = {}
    for i, m in enumerate(args.main):
        code, text = run(["fpc"] + opts + (["-B"] if i == 0 else []) + [os.path.join(shadow, m)], cwd=shadow)
        with open(os.path.join(work, "fpc-%d.log" % i), "w") as fh:
            fh.write(text)
        fpc.read(text, to_corpus)
        main_codes[to_corpus(os.path.join(shadow, m))] = code
        if len(args.main) <= 20 or code != 0:
            print("fpc %s: exit %d, %d files compiled so far" % (m, code, len(fpc.compiled)))

    # A unit counts as compiled when fpc wrote its unit file: one whose
    # compile stopped on the way (at an error in a unit it uses, say) gave
    # only some of its hints.
    for f in fpc.compiled:
        stem, ext = os.path.splitext(os.path.basename(f))
        if ext.lower() in (".pas", ".pp"):
            if not any(os.path.exists(os.path.join(out_dir, n + ".ppu")) for n in (stem, stem.lower())):
                fpc.errors.add(f)
        elif main_codes.get(f, 0) != 0:
            fpc.errors.add(f)

    # Our side: one program using every unit fpc compiled.
    units = [f for f in fpc.compiled if f.lower().endswith((".pas", ".pp")) and f not in fpc.errors]
    names = []
    for f in units:
        n = os.path.splitext(os.path.basename(f))[0]
        if n.lower() not in (x.lower() for x in names) and n.lower() not in (x.lower() for x in args.skip_unit):
            names.append(n)
    prog = os.path.join(work, "ours", "flowref.dpr")
    os.makedirs(os.path.dirname(prog))
    with open(prog, "w") as fh:
        fh.write("program flowref;\n\nuses\n  " + ",\n  ".join(names) + ";\n\nbegin\nend.\n")
    with open(os.path.splitext(prog)[0] + ".dproj", "w") as fh:
        fh.write("""<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <MainSource>flowref.dpr</MainSource>
    <Config Condition="'$(Config)'==''">Release</Config>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Config)'=='Base' or '$(Base)'!=''">
    <Base>true</Base>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Config)'=='Release' or '$(Cfg_1)'!=''">
    <Cfg_1>true</Cfg_1>
    <CfgParent>Base</CfgParent>
    <Base>true</Base>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Base)'!=''">
    <DCC_Define>%s$(DCC_Define)</DCC_Define>
  </PropertyGroup>
</Project>
""" % "".join(s + ";" for s in symbols))
    search = []
    for d in args.unit_dir + args.include_dir:
        search += ["--search", os.path.join(root, d)]
    for f in units:
        if ["--search", os.path.dirname(f)] not in [search[i:i + 2] for i in range(0, len(search), 2)]:
            search += ["--search", os.path.dirname(f)]
    code, text = run([kivdev, "analyze", "--target", str(args.target), "--checks", ",".join(OUR_CODES)] + search + [prog])
    with open(os.path.join(work, "ours.log"), "w") as fh:
        fh.write(text)
    print("ours: exit %d" % code)
    ours = []
    for line in text.splitlines():
        if not line.startswith("@"):
            continue
        p = line[1:].split(";")
        if len(p) < 7:
            continue
        elem, f, code_, ln = ";".join(p[1:len(p) - 5]), p[-5], p[-4], p[-2]
        if ln.isdigit():
            ours.append((os.path.normpath(f), int(ln), code_, elem.split(" : ")[0].strip(), elem))

    # The routines both read alike.
    files = sorted({h[0] for h in fpc.hints} | {o[0] for o in ours})
    mains = sorted({f for f in files if f in fpc.compiled} | {f for f in units})
    parse_cmd = [kivdev, "parse", "--routines", "--target", str(args.target)]
    for s in symbols:
        parse_cmd += ["--define", s]
    parse_cmd += search

    def parse_one(f):
        c, t = run(parse_cmd + [f], timeout=600)
        ok = any(l.split("\t")[:1] == [f] and l.split("\t")[2:3] == ["ok"] for l in t.splitlines())
        return f, ok, routines_of(t, f), our_status(kivdev, args.target, symbols, f)
    routines = collections.defaultdict(list)
    status = {}
    unread_ours = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for f, ok, rs, st in pool.map(parse_one, [f for f in mains if f.lower().endswith((".pas", ".pp", ".dpr"))]):
            if not ok:
                unread_ours.append(f)
                continue
            status[f] = st
            for r in rs:
                routines[r[1]].append(r)
    text_of = {}

    def lines_of(f):
        if f not in text_of:
            try:
                with open(f, "rb") as fh:
                    text_of[f] = fh.read().decode("latin-1").splitlines()
            except OSError:
                text_of[f] = []
        return text_of[f]
    fpc_inactive = {}
    comparable = {}

    def is_comparable(r):
        if r in comparable:
            return comparable[r]
        name, f, head, end, _ = r
        ok = f not in fpc.errors and f not in unread_ours
        if ok and f not in fpc_inactive:
            fpc_inactive[f] = fpc.inactive(f)
        if ok:
            ok = head not in fpc_inactive[f]
        if ok:
            src = lines_of(f)
            directives = [src[i - 1] for i in range(head, min(end, len(src)) + 1) if DIRECTIVE.search(src[i - 1])]
            if directives:
                st = status.get(f)
                # Code beside a directive on its line is read by one side
                # only in part, which neither side's line reading shows.
                if st is None or any(COMMENT.sub("", d).strip() for d in directives):
                    ok = False
                else:
                    ok = all(st[i] == (i not in fpc_inactive[f]) for i in range(head, end + 1) if i in st)
        comparable[r] = ok
        return ok

    def chain(f, line):
        return sorted((r for r in routines.get(f, []) if r[2] <= line <= r[3]), key=lambda r: r[3] - r[2])

    def owner(f, line, name):
        c = chain(f, line)
        if not c:
            return None
        if name:
            for r in c:
                if name.lower() in r[4]:
                    return r
        return c[0]

    def rel(f):
        return os.path.relpath(f, root) if f.startswith(root + os.sep) else f
    listing = []
    rows = []
    rng = random.Random(args.seed)
    examples = []
    for check, fcodes in PAIRS:
        code_ = check.split("/")[0]
        keyed_by_routine = code_ in ROUTINE_KEYED
        a = {}
        for f, ln, c, name, elem in ours:
            if c != code_:
                continue
            r = owner(f, ln, "" if keyed_by_routine else name)
            if r is None or not is_comparable(r):
                continue
            key = (r, "" if keyed_by_routine else name.lower())
            a.setdefault(key, (f, ln, name))
        b = {}
        for f, ln, c, name, msg in fpc.hints:
            if c not in fcodes:
                continue
            r = owner(f, ln, "" if keyed_by_routine else name)
            if r is None or not is_comparable(r):
                continue
            key = (r, "" if keyed_by_routine else name.lower())
            if key not in b or (b[key][3] and c not in MANAGED | VAR_PASSED):
                b[key] = (f, ln, "(%s) %s %s" % (c, name, msg), "managed" if c in MANAGED else "var" if c in VAR_PASSED else "")
        both = set(a) & set(b)
        only_a = sorted(set(a) - both, key=lambda k: (a[k][0], a[k][1]))
        only_b = sorted(set(b) - both, key=lambda k: (b[k][0], b[k][1]))
        managed = [k for k in only_b if b[k][3] == "managed"]
        passed = [k for k in only_b if b[k][3] == "var"]
        union = len(both) + len(only_a) + len(only_b) - len(managed) - len(passed)
        rows.append((check, len(both), len(only_a), len(only_b) - len(managed) - len(passed), len(passed),
                     len(managed), (100.0 * len(both) / union) if union else 100.0))
        for kind, keys, side in (("both", sorted(both, key=lambda k: (a[k][0], a[k][1])), a), ("ours", only_a, a), ("fpc", only_b, b)):
            for k in keys:
                f, ln, detail = side[k][:3]
                listing.append("%s\t%s\t%s:%d\t%s\t%s\t%s" % (check, kind, rel(f), ln, k[1], k[0][0], detail))
        for kind, keys, side in (("ours", only_a, a), ("fpc", [k for k in only_b if not b[k][3]], b)):
            pick = keys if len(keys) <= args.examples else rng.sample(keys, args.examples)
            for k in sorted(pick, key=lambda k: (side[k][0], side[k][1])):
                f, ln, detail = side[k][:3]
                examples.append("%s\t%s only\t%s:%d\t%s\t%s" % (check, kind, rel(f), ln, k[0][0], detail))
    print("fpc: %d units/programs compiled, %d of them not to the end (left out): %s" %
          (len(fpc.compiled), len(fpc.errors), ", ".join(sorted(os.path.basename(f) for f in fpc.errors))))
    print("ours: %d files not parsed (left out): %s" %
          (len(unread_ours), ", ".join(sorted(os.path.basename(f) for f in unread_ours))))
    n_r = sum(len(v) for v in routines.values())
    n_c = sum(1 for v in routines.values() for r in v if is_comparable(r))
    print("routines: %d of ours, %d read alike by both and compared" % (n_r, n_c))
    print("%-8s %6s %6s %6s %8s %12s %9s" % ("check", "both", "ours", "fpc", "fpc-var", "fpc-managed", "agreement"))
    for check, nb, na, nf, nv, nm, ag in rows:
        print("%-8s %6d %6d %6d %8d %12d %8.1f%%" % (check, nb, na, nf, nv, nm, ag))
    print()
    for e in examples:
        print(e)
    if args.list_file:
        with open(args.list_file, "w") as fh:
            fh.write("\n".join(listing) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
