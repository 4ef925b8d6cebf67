#!/usr/bin/env bash
# Every C and C++ source of the tree is formatted with the root .clang-format;
# prints the files that are not and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format no está instalado"
  exit 1
fi
status=0
while IFS= read -r f; do
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "sin formato: $f (clang-format -i $f)"
    status=1
  fi
done < <(git ls-files '*.cpp' '*.h' '*.c')
exit $status
