# Shell helpers shared by the whole-run benchmarks (source it, do not run it).

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR]=$1} END {if (NR == 0) print "n/a"; else print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Whether PROG can be run: a name on PATH, or a path to an executable.
have() { command -v "$1" > /dev/null 2>&1; }

# bench_repeat N DIR CMD...: runs CMD N times in DIR (standard output to
# DIR/.out, standard error to DIR/.err, both of the last run) under
# /usr/bin/time. Sets BENCH_WALL (median wall seconds), BENCH_CPU (median
# CPU seconds, user + system), BENCH_MB (median peak resident megabytes) and
# BENCH_STATUS (0, or the last non-zero exit status).
bench_repeat() {
  local n=$1 dir=$2 i
  shift 2
  bench_reset "$dir" .last
  for ((i = 0; i < n; i++)); do bench_once "$dir" .last "$@"; done
  bench_stats "$dir" .last
  cp "$dir/.last.out" "$dir/.out"
  cp "$dir/.last.err" "$dir/.err"
}

# Side-by-side timing: for each round, bench_once every command once in turn
# (A B A B ...), so a busy moment of the machine falls on both; then
# bench_stats per command. LABEL names a command's files in DIR.
# bench_reset DIR LABEL: forgets LABEL's runs.
bench_reset() { : > "$1/$2.times"; echo 0 > "$1/$2.status"; }
# bench_once DIR LABEL CMD...: one run of CMD in DIR, standard output to
# DIR/LABEL.out and standard error to DIR/LABEL.err; appends
# "wall cpu peak_kB" to DIR/LABEL.times.
bench_once() {
  local dir=$1 label=$2 status
  shift 2
  (cd "$dir" && /usr/bin/time -f '%e %U %S %M' -o "$dir/.time" "$@" > "$dir/$label.out" 2> "$dir/$label.err")
  status=$?
  [ "$status" = 0 ] || echo "$status" > "$dir/$label.status"
  tail -1 "$dir/.time" | awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' >> "$dir/$label.times"
}
# bench_stats DIR LABEL: sets BENCH_WALL, BENCH_CPU, BENCH_MB and
# BENCH_STATUS from LABEL's runs (medians).
bench_stats() {
  local t=$1/$2.times
  BENCH_WALL=$(awk '{print $1}' "$t" | median)
  BENCH_CPU=$(awk '{print $2}' "$t" | median)
  BENCH_MB=$(awk '{print $3}' "$t" | median | awk '{printf "%.1f", $1 / 1024}')
  BENCH_STATUS=$(cat "$1/$2.status")
}

# map_library DB DIR [-n]: a copy of the FASTA library DB in DIR with the
# index that fasta3's map_db writes beside it (ssearch36, fastx36 and
# tfastx36 find and use it by themselves: their reader then seeks by offset
# instead of reading line by line; -n for a DNA library, whose index a
# protein search would refuse); prints the copy's path, or DB itself when
# map_db is not installed or fails.
map_library() {
  local copy
  copy=$2/$(basename "$1")
  # shellcheck disable=SC2086  # the optional -n
  if have map_db && cp "$1" "$copy" && (cd "$2" && map_db ${3:-} "$copy" > "$copy.map_db.log" 2>&1); then
    echo "$copy"
  else
    echo "$1"
  fi
}

# load_note: the machine's load averages now (one, five, fifteen minutes).
load_note() { awk '{print $1, $2, $3}' /proc/loadavg; }

# ratio A B: A / B with two decimals, or "-" when either is missing.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }

# pick_query FASTA TARGET OUT: writes to OUT the record of FASTA whose residue
# count is nearest TARGET (the first in file order on a tie) and prints that
# count. The same file and target always give the same record.
pick_query() {
  awk -v target="$2" -v out="$3" '
    function close_record() {
      if (head == "") return
      d = n - target; if (d < 0) d = -d
      if (best == "" || d < best) { best = d; bhead = head; bseq = seq; blen = n }
    }
    /^>/ { close_record(); head = $0; seq = ""; n = 0; next }
    { seq = seq $0 "\n"; g = $0; n += gsub(/[A-Za-z]/, "", g) }
    END {
      close_record()
      printf "%s\n%s", bhead, bseq > out
      print blen
    }' "$1"
}
