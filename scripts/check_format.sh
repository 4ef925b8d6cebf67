#!/usr/bin/env bash
# Every C and C++ source of the tree is formatted with the root .clang-format;
# prints the files that are not and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format no está instalado"
  exit 1
fi
# One clang-format per batch of files, on every core: the whole tree is
# checked in seconds even on a busy machine.
sin_formato=$(git ls-files -z '*.cpp' '*.h' '*.c' |
  xargs -0 -P "$(nproc)" -n 40 clang-format --dry-run -Werror 2>&1 >/dev/null |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u || true)
if [ -n "$sin_formato" ]; then
  while IFS= read -r f; do
    echo "sin formato: $f (clang-format -i $f)"
  done <<<"$sin_formato"
  exit 1
fi
