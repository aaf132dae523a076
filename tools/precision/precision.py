#!/usr/bin/env python3
# Precision measure on real code: draws a fixed sample of findings per check code from the
# outputs of corpus_findings.sh (one "kivdev analyze --checks all" run per project),
# joins it with the hand judgements in judgements.tsv and prints per-check precision.
#
#   precision.py sample  --out DIR [--seed S] [--per-code N] [--write FILE]
#                                      the sample, with each finding's verdict or "-" (FILE keeps it,
#                                      its first line naming the seed and the outputs it was drawn from)
#   precision.py todo    --out DIR [--seed S]  the unjudged findings of the sample, with the source lines around them
#   precision.py table   --out DIR [--seed S]  per-check precision of the judged sample, then per family, in all
#                                      and per code base
#
# A fresh measure draws its sample with a seed no earlier measure used (--seed), after the last
# change to the checks, and is judged before anything is changed from it.
#
# A finding's key is code, file (relative to the corpus), line and a short hash of the element
# text and message, so that judgements survive later runs and no source text enters this folder. The
# sample takes, per code, the findings with the lowest keyed hash (seed below): a finding that
# is still reported keeps its place, one that went is replaced by the next.
# Verdicts: right; wrong-engine (the engine misreads the code); wrong-rule (the check's own rule
# prescribes a finding that no Delphi developer would accept under its title); wrong-missing-library
# (wrong only because a library unit's source is absent); debatable (a Delphi developer could take it
# either way: counted as not right); keep (the code is right, but the finding is
# one a "possible" check reports by its nature and is meant to keep: a narrowing cast the programmer
# intends, a loop from 1 to Count-1, ownership handed over other than through an owner parameter ...).
# The table gives the figure twice without the missing-library ones: "keep" counted as not right,
# and counted as right.
import argparse
import collections
import functools
import glob
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
JUDGEMENTS = os.path.join(HERE, "judgements.tsv")
SEED = "lintwright-precision-1"
PER_CODE = 8
VERDICTS = ("right", "wrong-engine", "wrong-rule", "wrong-missing-library", "debatable", "keep")


def corpus_root():
    return os.path.realpath(os.environ.get("CORPUS", os.path.join(HERE, "..", "..", "..", "shared", "corpus")))


def short_hash(text):
    return hashlib.sha1(text.encode("utf-8", "replace")).hexdigest()[:10]


def read_findings(out_dir, corpus, runs_of=None):
    """Unique findings of every project run: key -> (code, relfile, line, element text, title).
    runs_of, when given, gets key -> the runs (project files) that report the finding."""
    found = {}
    realpath = functools.lru_cache(maxsize=None)(os.path.realpath)
    for path in sorted(glob.glob(os.path.join(out_dir, "*.txt"))):
        with open(path, encoding="utf-8", errors="replace") as f:
            for raw in f:
                if not raw.startswith("@"):
                    continue
                parts = raw.rstrip("\n").split(";")
                if len(parts) != 7:
                    continue
                _, elem, file, code, title, line, _ = parts
                real = realpath(file)
                rel = os.path.relpath(real, corpus) if real.startswith(corpus + os.sep) else file
                key = "|".join((code, rel, line, short_hash(elem + "\x1f" + title)))
                found.setdefault(key, (code, rel, int(line or 0), elem, title))
                if runs_of is not None:
                    run = os.path.basename(path)[:-len(".txt")].replace("__", "/")
                    runs = runs_of.setdefault(key, [])
                    if not runs or runs[-1] != run:
                        runs.append(run)
    return found


def draw_sample(found, seed=SEED, per_code=PER_CODE):
    by_code = collections.defaultdict(list)
    for key, f in found.items():
        by_code[f[0]].append(key)
    sample = {}
    for code, keys in by_code.items():
        keys.sort(key=lambda k: hashlib.sha1((seed + k).encode()).hexdigest())
        sample[code] = keys[:per_code]
    return sample, {c: len(k) for c, k in by_code.items()}


def read_judgements():
    j = {}
    if not os.path.exists(JUDGEMENTS):
        return j
    with open(JUDGEMENTS, encoding="utf-8") as f:
        for row in f:
            if row.startswith("#") or not row.strip():
                continue
            cols = row.rstrip("\n").split("\t")
            if cols[0] == "key":
                continue
            if len(cols) < 2 or cols[1] not in VERDICTS:
                sys.exit("bad judgement row: " + row)
            j[cols[0]] = (cols[1], cols[2] if len(cols) > 2 else "")
    return j


def precision(counts):
    """Right among the judged; among those not wrong for a missing library unit; and the same
    with the kept findings of a possible check counted as right."""
    judged = sum(counts.values())
    present = judged - counts["wrong-missing-library"]
    percent = lambda n, of: "%d%%" % round(100 * n / of) if of else "-"
    return [percent(counts["right"], judged), percent(counts["right"], present),
            percent(counts["right"] + counts["keep"], present)]


def code_order(code):
    head = code.rstrip("0123456789")
    return (head, int(code[len(head):] or 0))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("command", choices=("sample", "todo", "table"))
    ap.add_argument("--out", required=True, help="folder of corpus_findings.sh outputs")
    ap.add_argument("--code", help="only this check code")
    ap.add_argument("--context", type=int, default=3, help="source lines shown around a finding (todo)")
    ap.add_argument("--seed", default=SEED, help="the sample's seed (a fresh measure takes one not used before)")
    ap.add_argument("--per-code", type=int, default=PER_CODE, help="findings drawn per check code")
    ap.add_argument("--write", help="sample: also write the sample to this file, headed by its seed")
    a = ap.parse_args()
    corpus = corpus_root()
    runs_of = {}
    found = read_findings(a.out, corpus, runs_of if a.command == "todo" else None)
    sample, totals = draw_sample(found, a.seed, a.per_code)
    judged = read_judgements()
    codes = sorted((c for c in sample if not a.code or c == a.code), key=code_order)

    if a.command == "table":
        print("code\tfindings\tsampled\tjudged\t" + "\t".join(VERDICTS) + "\tprecision\twithout-library\tkeep-as-right")
        groups = collections.OrderedDict()
        for code in codes:
            n = collections.Counter(judged[k][0] for k in sample[code] if k in judged)
            print("\t".join([code, str(totals[code]), str(len(sample[code])), str(sum(n.values()))] +
                            [str(n[v]) for v in VERDICTS] + precision(n)))
            # A family's line sums its codes (STWA, WARN, MEMO, ...); "all" sums every code.
            for group in (code_order(code)[0] or "(error)", "all"):
                g = groups.setdefault(group, [0, 0, collections.Counter()])
                g[0] += totals[code]
                g[1] += len(sample[code])
                g[2].update(n)
        # Then one line per code base (the corpus folder a finding's file lies in).
        bases = collections.OrderedDict()
        for code in codes:
            for k in sample[code]:
                base = found[k][1].split("/", 1)[0]
                b = bases.setdefault(base, [0, 0, collections.Counter()])
                b[1] += 1
                if k in judged:
                    b[2][judged[k][0]] += 1
        for key in found:
            base = found[key][1].split("/", 1)[0]
            if base in bases:
                bases[base][0] += 1
        groups.move_to_end("all")
        for base in sorted(bases):
            groups[base] = bases[base]
        for group, (found_n, sampled_n, n) in groups.items():
            if sum(n.values()):
                print("\t".join([group, str(found_n), str(sampled_n), str(sum(n.values()))] +
                                [str(n[v]) for v in VERDICTS] + precision(n)))
        return

    written = None
    if a.command == "sample" and a.write:
        written = open(a.write, "w", encoding="utf-8")
        written.write("# seed=%s per-code=%d out=%s\n" % (a.seed, a.per_code, os.path.abspath(a.out)))
    for code in codes:
        for key in sample[code]:
            c, rel, line, elem, title = found[key]
            verdict = judged.get(key, ("-", ""))
            if a.command == "sample":
                row = "\t".join((key, verdict[0], verdict[1]))
                print(row)
                if written:
                    written.write(row + "\n")
                continue
            if key in judged:
                continue
            print("=" * 100)
            print("%s\t%s  [%s] %s" % (key, title, elem, ""))
            # A finding holds for the units of the run that reports it (a use in a unit that run
            # does not read is no use there), so the judge sees which runs those are.
            runs = runs_of.get(key, [])
            print("  reported by the run of %s%s" % (runs[0] if runs else "?",
                                                     " and %d more" % (len(runs) - 1) if len(runs) > 1 else ""))
            path = os.path.join(corpus, rel)
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    lines = f.readlines()
            except OSError:
                print("  (source not found)")
                continue
            lo, hi = max(1, line - a.context), min(len(lines), line + a.context)
            for i in range(lo, hi + 1):
                print("%s%5d  %s" % (">" if i == line else " ", i, lines[i - 1].rstrip()))


if __name__ == "__main__":
    main()
