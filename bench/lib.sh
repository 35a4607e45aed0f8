# Shell helpers shared by the whole-run benchmarks (source it, do not run it).

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR]=$1} END {if (NR == 0) print "n/a"; else print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Whether PROG can be run: a name on PATH, or a path to an executable.
have() { command -v "$1" > /dev/null 2>&1; }

# bench_repeat N DIR CMD...: runs CMD N times in DIR (standard output to
# DIR/.out, standard error to DIR/.err, both of the last run) under
# /usr/bin/time. Sets BENCH_WALL (median wall seconds), BENCH_MB (median peak
# resident megabytes) and BENCH_STATUS (0, or the last non-zero exit status).
bench_repeat() {
  local n=$1 dir=$2 i status
  shift 2
  : > "$dir/.wall"
  : > "$dir/.rss"
  BENCH_STATUS=0
  for ((i = 0; i < n; i++)); do
    (cd "$dir" && /usr/bin/time -f '%e %M' -o "$dir/.time" "$@" > "$dir/.out" 2> "$dir/.err")
    status=$?
    [ "$status" = 0 ] || BENCH_STATUS=$status
    awk '{print $1}' "$dir/.time" | tail -1 >> "$dir/.wall"
    awk '{print $2}' "$dir/.time" | tail -1 >> "$dir/.rss"
  done
  BENCH_WALL=$(median < "$dir/.wall")
  BENCH_MB=$(median < "$dir/.rss" | awk '{printf "%.1f", $1 / 1024}')
}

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
