#!/bin/sh
# Runs the modem's receive benchmark tables and writes their output into
# the last part of docs/kalvi64-figures.md ("Tables as last run"), below
# its marker line; what stands above the marker is kept, and so are the
# tables that were not run this time.
#   scripts/kalvi64_figures.sh [BUILD_DIR] [TABLE...]
# TABLE is a table of bench_kalvi64_rx (bpsk-busy, rtty-short, ...) or of
# bench_kalvi64_rx_mfsk written as mfsk:TABLE (mfsk:window, ...); without
# tables it runs the set below, which takes hours on one machine.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ $# -gt 0 ] && shift
page=$root/docs/kalvi64-figures.md
marker='<!-- tables: written by scripts/kalvi64_figures.sh -->'
if [ $# -eq 0 ]; then
    set -- bpsk rtty qpsk start offset bpsk-noise bpsk-1pct qpsk-off qpsk125 qpsk63 qpsk-start \
        bpsk-first bpsk-neighbour bpsk-busy bpsk-midover qpsk-busy rtty-busy mfsk-busy rtty-short noise click-off \
        silence random random-near mfsk:mfsk mfsk:rtty mfsk:start mfsk:window
fi
for bin in bench_kalvi64_rx bench_kalvi64_rx_mfsk; do
    if [ ! -x "$build/bin/$bin" ]; then
        echo "Falta $build/bin/$bin: cmake --build $build --target $bin" >&2
        exit 1
    fi
done
grep -qF "$marker" "$page" || { echo "$page no tiene la marca de las tablas" >&2; exit 1; }
tables=$(mktemp)
out=$(mktemp)
trap 'rm -f "$tables" "$out"' EXIT
for t in "$@"; do
    case $t in
    mfsk:*) bin=bench_kalvi64_rx_mfsk; table=${t#mfsk:} ;;
    *) bin=bench_kalvi64_rx; table=$t ;;
    esac
    echo "$bin $table..." >&2
    {
        printf '\n### `%s %s` (%s)\n\n```\n' "$bin" "$table" "$(date -u +%Y-%m-%d)"
        "$build/bin/$bin" "$table" | sed -e '/^$/d' -e 's/ *$//'
        printf '```\n'
    } >> "$tables"
done
# The page as it stands now, up to its marker; then the tables it held
# that were not run now, as they were; then the ones just run.
sed "/$(printf '%s' "$marker" | sed 's/[][\/.*^$]/\\&/g')/q" "$page" > "$out"
ran=$(printf '%s\n' "$@" | sed 's/^mfsk:/bench_kalvi64_rx_mfsk /; /^bench_kalvi64_rx_mfsk /!s/^/bench_kalvi64_rx /')
sed "1,/$(printf '%s' "$marker" | sed 's/[][\/.*^$]/\\&/g')/d" "$page" | awk -v ran="$ran" '
    BEGIN { n = split(ran, r, "\n"); for (i = 1; i <= n; i++) again["`" r[i] "`"] = 1 }
    /^### `/ { name = $2 " " $3; sub(/^`/, "", name); keep = !again["`" name]; }
    keep' >> "$out"
cat "$tables" >> "$out"
cat -s "$out" > "$page"
