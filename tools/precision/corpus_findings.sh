#!/usr/bin/env bash
# Runs "kivdev analyze --checks all" over every project (.dpr, .dpk) of the
# corpus, sixteen at a time, one output file per project in OUTDIR (named
# after the project's path, with "/" as "__"), its exit status on the last line.
#
#   corpus_findings.sh [BINDIR] OUTDIR
#
# BINDIR holds kivdev and the engine library (default build/release/tools);
# the corpus is $KIV_CORPUS, else ../shared/corpus beside the source tree.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ge 2 ]; then bin=$(cd "$1" && pwd); out=$2; else bin="$top/build/release/tools"; out=$1; fi
corpus=${KIV_CORPUS:-$top/../shared/corpus}
mkdir -p "$out"; out=$(cd "$out" && pwd)
export bin out
cd "$corpus"
find . \( -name '*.dpr' -o -name '*.dpk' \) | sort | xargs -P 16 -I{} bash -c '
  f="$1"; n=$(printf "%s" "${f#./}" | sed "s|/|__|g")
  rc=0; timeout 600 "$bin/kivdev" analyze --library "$bin/libQuibrex.Voxcore64.so" --checks all "$f" >"$out/$n.txt" 2>&1 || rc=$?
  echo "rc=$rc" >>"$out/$n.txt"' _ {}
