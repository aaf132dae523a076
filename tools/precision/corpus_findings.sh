#!/usr/bin/env bash
# Runs "kivdev analyze --checks all" over every project (.dpr, .dpk) of the
# corpus, sixteen at a time, one output file per project in OUTDIR (named
# after the project's path, with "/" as "__"), its exit status on the last line.
#
#   corpus_findings.sh [--sibling-dproj] [BINDIR] OUTDIR
#
# BINDIR holds kivdev and the engine library (default build/release/tools);
# the corpus is $KIV_CORPUS, else ../shared/corpus beside the source tree.
#
# Projects that need folders of their code base on the search path get them,
# as their IDE library path or build scripts do: Indy's packages and programs
# the Lib/System, Lib/Core and Lib/Protocols folders (their packages require
# one another); mORMot2's programs the unit and include folders of its build
# scripts, which its users put on the IDE's library path (the regression tests
# and src/tools have no project file; many examples' project files name
# folders a level off); DelphiMVCFramework's programs its sources folder and
# the lib folders whose units its sources use (most of its projects give no
# search path: their users' library path holds these folders);
# OmniThreadLibrary's programs its root and src folders, the search path of
# its test programs' per-IDE project files. Indy's projects for Delphi for .NET (*Net.dpk, Indy.Sockets*.dpr,
# Test/TestDotNet) are for a compiler no current Delphi is and are left out.
# Project files that name the IDE's $(DUnitX) folder in their search path (the
# test programs of skia4delphi, Delphi-Mocks, HeidiSQL's detours) find it as
# the IDE that ships DUnitX defines it: here the corpus's DUnitX/Source. The
# same folder stands last on every project's search path, as DUnitX stands on
# the library path of the IDE that ships it (DelphiMVCFramework's unit tests
# use DUnitX.TestFramework and name no folder for it).
#
# --sibling-dproj: a program without a project file of its own name
# (app.dpr, no app.dproj) but with project files per IDE version beside it
# (app.XE2.dproj, app_D12.dproj, ... whose <MainSource> names app.dpr) runs
# through the newest of them, as a user opens it, so that its search path and
# options apply. "Newest" is the IDE version its name ends in, by the fixed
# list below (oldest first); names outside the list rank below all of it, and
# the last name in sorted order wins a tie. The output file keeps the
# program's name and notes the project file on its first line ("project=...").
set -euo pipefail
sibling=0
if [ "${1:-}" = "--sibling-dproj" ]; then sibling=1; shift; fi
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ge 2 ]; then bin=$(cd "$1" && pwd); out=$2; else bin="$top/build/release/tools"; out=$1; fi
corpus=${KIV_CORPUS:-$top/../shared/corpus}
export DUNITX="${DUNITX:-$corpus/DUnitX/Source}"
mkdir -p "$out"; out=$(cd "$out" && pwd)
export bin out sibling
cd "$corpus"
find . \( -name '*.dpr' -o -name '*.dpk' \) \
  \! \( -path './Indy/*' \( -name '*Net.dpk' -o -name 'Indy.Sockets*.dpr' -o -path '*/TestDotNet/*' \) \) |
  sort | xargs -P 16 -I{} bash -c '
  # IDE version suffixes of per-IDE project file names, oldest first; the
  # names on one line are one version.
  ides="2007 D2007
        2009 D2009
        2010 D2010
        XE 2011 DXE
        XE2 DXE2
        XE3 DXE3
        XE4 DXE4
        XE5 DXE5
        XE6 DXE6
        XE7 DXE7
        XE8 DXE8
        10Seattle D10Seattle Seattle
        10_1Berlin D10Berlin D10_1Berlin Berlin
        10_2Tokyo D10Tokyo D10_2Tokyo Tokyo
        10_3Rio D10Rio D10_3Rio Rio
        10_4Sydney D10Sydney D10_4Sydney Sydney
        11 D11 11Alexandria Alexandria
        12 D12 12Athens Athens
        13 D13 13Florence Florence"
  # The rank of a project file name by the IDE version it ends in (0: none).
  rank() {
    local stem=${1%.dproj} r=0 n=0 line tok
    while read -r line; do
      n=$((n + 1))
      for tok in $line; do
        case "${stem,,}" in *[._]"${tok,,}") r=$n ;; esac
      done
    done <<<"$ides"
    echo $r
  }
  # The newest sibling project file whose main source is the program $1.
  sibling_dproj() {
    local f=$1 dir name best="" bestr=-1 p r
    dir=$(dirname "$f"); name=$(basename "$f")
    [ -e "${f%.*}.dproj" ] && return 0
    for p in "$dir"/*.dproj; do
      [ -e "$p" ] || continue
      grep -qiE "<MainSource>[[:space:]]*${name//./\\.}[[:space:]]*</MainSource>" "$p" || continue
      r=$(rank "$(basename "$p")")
      if [ "$r" -ge "$bestr" ]; then best=$p; bestr=$r; fi
    done
    printf "%s" "$best"
  }
  f="$1"; n=$(printf "%s" "${f#./}" | sed "s|/|__|g")
  main=$f
  if [ "$sibling" = 1 ]; then p=$(sibling_dproj "$f"); [ -n "$p" ] && main=$p; fi
  # The folders of its code base that the project needs on the search path.
  search=()
  case "$f" in
    ./Indy/*)
      for d in System Core Protocols; do search+=(--search "$PWD/Indy/Lib/$d"); done ;;
    ./mORMot2/*)
      for d in "" core net lib db rest soa crypt script orm app ui misc; do
        search+=(--search "$PWD/mORMot2/src${d:+/$d}")
      done ;;
    ./DelphiMVCFramework/*)
      for d in sources lib/loggerpro lib/swagdoc/Source lib/dmustache; do
        search+=(--search "$PWD/DelphiMVCFramework/$d")
      done ;;
    ./OmniThreadLibrary/*)
      for d in "" src; do search+=(--search "$PWD/OmniThreadLibrary${d:+/$d}"); done ;;
  esac
  search+=(--search "$DUNITX")
  { [ "$main" = "$f" ] || echo "project=${main#./}"; } >"$out/$n.txt"
  rc=0; timeout 600 "$bin/kivdev" analyze --library "$bin/libQuibrex.Voxcore64.so" --checks all "${search[@]}" "$main" >>"$out/$n.txt" 2>&1 || rc=$?
  echo "rc=$rc" >>"$out/$n.txt"' _ {}
