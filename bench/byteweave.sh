#!/usr/bin/env bash
# BYTEWEAVE's whole-process time beside its anchors, each pair taken in the
# same run: the small files it exists for (a sprite is under 100 bytes, a
# palette 768) beside `xxd -i` and beside an empty process; /C and /A on a
# 16 MiB random file beside `xxd -i`; its text beside `cat` writing the very
# same text, from 1 KiB to 64 MiB of input; its peak memory on 1 KiB and on
# 1 GiB. Medians under hyperfine (warm-ups, then ROUNDS rounds that take the
# commands in turn), else of a loop that takes them in turn.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${BUILD:-build}/bin")
rounds=${ROUNDS:-5}
warmup=3  # runs of each command before each round
command -v xxd >/dev/null || { echo "byteweave.sh: needs xxd (tools/deps.sh)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "byteweave.sh: needs python3" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/byteweave-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
calc() { awk "BEGIN { print $* }"; }

# medians RUNS PREPARE NAME COMMAND [NAME COMMAND]...: "NAME MEDIAN_SECONDS" for
# each, RUNS runs a round. Every command's standard output goes to a new
# file COPY.OUT (which PREPARE removes): that is how cat writes its copy,
# opened before cat starts, which if anything favours the anchor.
medians() {
  local runs=$1 prepare=$2
  shift 2
  local -a names=() commands=()
  while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); shift 2; done
  rm -f round.*.json loop.times
  if command -v hyperfine >/dev/null; then
    local -a args=()
    for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
    for round in $(seq "$rounds"); do
      # Its warnings of outliers are for a quiet machine; its errors are shown.
      hyperfine -N --warmup "$warmup" --runs "$runs" --prepare "$prepare" --output=./COPY.OUT "${args[@]}" \
        --export-json "round.$round.json" >/dev/null 2>hyperfine.err || { cat hyperfine.err >&2; return 1; }
    done
  else
    for _ in $(seq "$((rounds * runs))"); do
      for i in "${!names[@]}"; do
        eval "$prepare"
        local start=$EPOCHREALTIME
        ${commands[$i]} > COPY.OUT
        local end=$EPOCHREALTIME
        echo "${names[$i]} $(calc "$end - $start")" >> loop.times
      done
    done
  fi
  python3 - "${names[@]}" <<'PY'
import glob, json, statistics, sys
times = {name: [] for name in sys.argv[1:]}
for path in glob.glob("round.*.json"):
    for result in json.load(open(path))["results"]:
        times[result["command"]].extend(result["times"])
for line in open("loop.times") if not glob.glob("round.*.json") else []:
    name, seconds = line.rsplit(" ", 1)
    times[name].append(float(seconds))
for name in sys.argv[1:]:
    print(name, statistics.median(times[name]))
PY
}
# The median of NAME in a times listing.
of() { awk -v n="$1" '$1 == n { print $2 }'; }

head -c 1024 /dev/urandom > K1.BIN
head -c $((16 << 10)) /dev/urandom > K16.BIN

echo "Small files, /C, whole process, output file created (median of $rounds rounds of ${SMALL_RUNS:-100}):"
for size in 1 16; do
  t=$(medians "${SMALL_RUNS:-100}" "rm -f K$size.C K$size.XXD COPY.OUT" \
        weave "$bin/BYTEWEAVE K$size.BIN /C" xxd "xxd -i K$size.BIN K$size.XXD" empty /bin/true)
  weave=$(of weave <<< "$t"); xxd=$(of xxd <<< "$t"); empty=$(of empty <<< "$t")
  goal=$([ "$size" = 1 ] && echo " (goal: at most 1.0)" || true)
  printf '  %2d KiB  BYTEWEAVE %6.3f ms  beside xxd -i %6.3f ms: %.2f of it%s\n' "$size" \
    "$(calc "$weave * 1000")" "$(calc "$xxd * 1000")" "$(calc "$weave / $xxd")" "$goal"
  printf '          beside an empty process %6.3f ms: %.3f ms more (goal: at most 1.2)\n' \
    "$(calc "$empty * 1000")" "$(calc "($weave - $empty) * 1000")"
done

# Peak memory on a sprite-sized job; it does not depend on the bytes.
peak() { rm -f K1.C K1.XXD; /usr/bin/time -f %M -o peak.out "$@" > /dev/null; cat peak.out; }
printf '  1 KiB peak memory: BYTEWEAVE %s KiB, xxd -i %s KiB, an empty process %s KiB (goal: at most 2 MB, 1953 KiB)\n' \
  "$(peak "$bin/BYTEWEAVE" K1.BIN /C)" "$(peak xxd -i K1.BIN K1.XXD)" "$(peak /bin/true)"

head -c $((16 << 20)) /dev/urandom > R16.BIN
sync R16.BIN
runs=${RUNS:-15}
warmup=1  # xxd takes seconds here
t=$(medians "$(( (runs + rounds - 1) / rounds ))" "rm -f R16.C R16.ASM R16.XXD COPY.OUT" \
      xxd "xxd -i R16.BIN R16.XXD" C "$bin/BYTEWEAVE R16.BIN /C" A "$bin/BYTEWEAVE R16.BIN /A")
t_xxd=$(of xxd <<< "$t")
printf '16 MiB random input (whole process, output file created):\n'
printf '  %-16s %8.1f ms  %8.1f MiB/s\n' "xxd -i" "$(calc "$t_xxd * 1000")" "$(calc "16 / $t_xxd")"
for option in C A; do
  t_option=$(of $option <<< "$t")
  printf '  %-16s %8.1f ms  %8.1f MiB/s  %6.1f x xxd -i\n' "BYTEWEAVE /$option" \
    "$(calc "$t_option * 1000")" "$(calc "16 / $t_option")" "$(calc "$t_xxd / $t_option")"
done

# The physical limit: cat writing the very bytes BYTEWEAVE writes, to a new
# file of the same disk. Goal at 64 MiB: within 5 % of it.
warmup=3
echo "Beside cat writing the same text to a new file:"
for size in 1K 16K 256K 4M 64M; do
  case $size in
    *K) bytes=$(( ${size%K} << 10 )); runs=${SMALL_RUNS:-100} ;;
    4M) bytes=$(( 4 << 20 )); runs=20 ;;
    *M) bytes=$(( ${size%M} << 20 )); runs=${LARGE_RUNS:-6} ;;
  esac
  head -c "$bytes" /dev/urandom > "I$size.BIN"
  for option in C A; do
    [ $option = A ] && [ "$size" != 64M ] && continue  # the /A ladder would say the same
    out="I$size.$([ $option = C ] && echo C || echo ASM)"
    "$bin/BYTEWEAVE" "I$size.BIN" /$option > /dev/null && mv "$out" SAME.TXT
    # On disk before the clock runs: their writing back would share the disk
    # and the CPUs with whichever command ran then.
    sync "I$size.BIN" SAME.TXT
    t=$(medians "$runs" "rm -f $out COPY.OUT" weave "$bin/BYTEWEAVE I$size.BIN /$option" cat "cat SAME.TXT")
    weave=$(of weave <<< "$t"); cat=$(of cat <<< "$t")
    goal=$([ "$size" = 64M ] && echo " (goal: at most 1.05)" || true)
    printf '  %4s /%s  BYTEWEAVE %9.3f ms  beside cat of its %d-byte text %9.3f ms: %.3f of it%s\n' \
      "$size" "$option" "$(calc "$weave * 1000")" "$(stat -c %s SAME.TXT)" "$(calc "$cat * 1000")" \
      "$(calc "$weave / $cat")" "$goal"
  done
  rm -f "I$size.BIN" SAME.TXT
done

# Memory does not depend on the bytes, so a sparse file of zeros will do.
truncate -s 1G G1.BIN
for option in /C /A; do
  /usr/bin/time -v -o time.out "$bin/BYTEWEAVE" G1.BIN "$option" > /dev/null
  kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.out)
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' time.out)
  printf '1 GiB input, BYTEWEAVE %s: peak memory %s KiB (%.1f MiB), %s wall\n' \
    "$option" "$kib" "$(calc "$kib / 1024")" "$wall"
  rm -f G1.C G1.ASM
done
