#!/usr/bin/env bash
# File Screen benchmark: the line count, End, search, go-to and memory on large files, each
# measured side by side with a standard tool in the same run, with the ratio (ours / theirs).
#
#   bench/file_bench.sh            build, make the data (once), run every figure
#   BUILD=dir RUNS=5 bench/file_bench.sh
#
# Data under bench/data/ (made once, about 7 GiB of disk): a 1 GiB text of mixed line lengths
# with LF ends, the same with CR LF ends, and a 5 GiB file of five copies of the first.
# Figures (median of RUNS runs, whole processes unless said):
#   count   the line count (the program's counting thread, its own reads) vs `wc -l`
#   end     End to the last page with its line number, in an 80x25 pty, from the start of the
#           program (so the count is included) vs `less -N +G` to its last line number
#   search  an absent text, case-sensitive vs `grep -c`, case-insensitive vs `grep -ci`, and
#           absent regular expressions with a literal part vs `grep -cE` and `grep -ciE`; ours
#           is the search step alone (the count runs in the background at open)
#   goto    G to a line near the end and to the middle, the step alone; goal under 0.3 s
#   follow  follow mode on a copy of the 1 GiB file, lines appended one by one: the worst time
#           from a write until the page shows it; goal 0.2 s
#   memory  peak resident memory while viewing the 5 GiB file: count, End, a search through all
#           of it and G to its middle; goal under 16 MiB
# Not part of CI; needs python3, and less for the End figure.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build-bench}
RUNS=${RUNS:-3}
DATA=$ROOT/bench/data
TOOL=$BUILD/file_bench_tool

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j8 --target vantrex vantrex_core >/dev/null
"${CXX:-c++}" -O2 -std=c++20 -I"$ROOT/src" "$ROOT/bench/file/file_bench_tool.cpp" \
  "$BUILD/libvantrex_core.a" -ltinfo -lre2 -lpthread -o "$TOOL"

mkdir -p "$DATA"
LF=$DATA/text-lf.txt CRLF=$DATA/text-crlf.txt BIG=$DATA/text-5g.txt
[ -f "$LF" ] || python3 bench/file/make_data.py "$LF" 1024 lf
[ -f "$CRLF" ] || python3 bench/file/make_data.py "$CRLF" 1024 crlf
[ -f "$BIG" ] || cat "$LF" "$LF" "$LF" "$LF" "$LF" >"$BIG"
cat "$LF" "$CRLF" >/dev/null  # into the page cache, for both sides alike

seconds() {  # seconds of one run of the command, its output discarded
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo "scale=3; ($t1 - $t0) / 1000000000" | bc
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
step() {  # the tool's own "seconds" figure
  "$TOOL" "$@" | sed -n 's/.*seconds \([0-9.]*\).*/\1/p'
}
repeat() { for _ in $(seq "$RUNS"); do "$@"; done | median; }
report() {  # name ours theirs peer-name
  local ratio
  ratio=$(echo "scale=2; $2 / $3" | bc)
  printf '%-34s %8s s   %-16s %8s s   ratio %s\n' "$1" "$2" "$4" "$3" "$ratio"
}

echo "runs: $RUNS (median)"
for f in "$LF" "$CRLF"; do
  ours=$(repeat seconds "$TOOL" count "$f")
  theirs=$(repeat seconds wc -l "$f")
  report "count $(basename "$f")" "$ours" "$theirs" "wc -l"
  echo "  lines: ours $("$TOOL" count "$f" | awk '{print $2}')  wc -l $(wc -l <"$f")"
done

last=$(wc -l <"$LF")
if command -v less >/dev/null; then
  # Ours: until the last byte of output after End (the program sends only the cells that
  # changed), with a rest of 0.3 s before End is typed so that the key is not lost. less: until
  # its last line number shows.
  ours=$(repeat python3 bench/file/pty_time.py --quiet --keys-after "F10=Bye" '\x1b[F' -- \
    "$BUILD/vantrex" -P0 "$LF")
  theirs=$(repeat python3 bench/file/pty_time.py "$last" -- less -N +G "$LF")
  report "End, last page (pty)" "$ours" "$theirs" "less -N +G"
  echo "  last page top line: ours $("$TOOL" end "$LF" | awk '{print $3}') of $last lines"
else
  echo "End: less is not installed; no peer figure"
fi

ours=$(repeat step search "$LF" zqxvantrexabsent S)
theirs=$(repeat seconds grep -c zqxvantrexabsent "$LF")
report "search absent, case-sensitive" "$ours" "$theirs" "grep -c"
ours=$(repeat step search "$LF" zqxvantrexabsent)
theirs=$(repeat seconds grep -ci zqxvantrexabsent "$LF")
report "search absent, case-insensitive" "$ours" "$theirs" "grep -ci"
# A regular expression with a literal part: the literal is scanned for, RE2 runs on its lines.
ours=$(repeat step search "$LF" 'ERROR.*timeout' SR)
theirs=$(repeat seconds grep -cE 'ERROR.*timeout' "$LF")
report "regex ERROR.*timeout absent" "$ours" "$theirs" "grep -cE"
ours=$(repeat step search "$LF" 'error.*zqxtimeout' R)
theirs=$(repeat seconds grep -ciE 'error.*zqxtimeout' "$LF")
report "regex, case-insensitive, absent" "$ours" "$theirs" "grep -ciE"

# Follow mode on a copy of the 1 GiB file: the page shows each appended line (goal: 0.2 s).
cp "$LF" "$DATA/follow.txt"
out=$("$TOOL" follow "$DATA/follow.txt")
rm -f "$DATA/follow.txt"
echo "follow, 1 GiB file: $out"
printf '%-34s %8s s   goal 0.2 s\n' "follow, worst write-to-screen" \
  "$(echo "$out" | sed -n 's/.*worst \([0-9.]*\).*/\1/p')"

for line in $((last - 1000)) $((last / 2)); do
  ours=$(repeat step goto "$LF" "$line")
  printf '%-34s %8s s   goal 0.3 s (count excluded: G waits for it)\n' "G $line of $last" "$ours"
done

out=$("$TOOL" tour "$BIG" zqxvantrexabsent)
peak=$(echo "$out" | sed -n 's/.*peak KiB \([0-9]*\).*/\1/p')
echo "memory, 5 GiB file: $out"
printf '%-34s %8s MiB   goal 16 MiB   ratio %s\n' "peak resident, 5 GiB tour" \
  "$(echo "scale=1; $peak / 1024" | bc)" "$(echo "scale=2; $peak / 16384" | bc)"
