#!/usr/bin/env bash
# Every include of the program runs one way: a folder of app/ may include
# its own headers and those of the folders listed for it below, never a
# folder above it. Prints each include that runs the wrong way and fails.
set -euo pipefail
cd "$(dirname "$0")/../app"

declare -A ALLOWED=(
  [platform]=""
  [logcore]="platform"
  [rig]="platform logcore"
  [logbooks]="platform logcore"
  [importexport]="platform logcore logbooks"
  [services]="platform logcore rig logbooks"
  [stationlink]="platform logcore logbooks"
  [digimodes]="platform logcore rig services"
  [ft8window]="platform logcore rig services"
  [qslprint]="platform logcore services"
  [mainwindow]="*"
)

status=0
for dir in */; do
  folder=${dir%/}
  if [[ -z ${ALLOWED[$folder]+set} ]]; then
    echo "app/$folder: carpeta sin capa asignada en scripts/check_layers.sh"
    status=1
    continue
  fi
  allowed=${ALLOWED[$folder]}
  [[ $allowed == "*" ]] && continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([a-z0-9_]+)\/.*/\1/' <<<"$text")
    [[ $target == "$folder" ]] && continue
    if [[ " $allowed " != *" $target "* ]]; then
      echo "app/$file:$line: $folder no puede incluir $target: $text"
      status=1
    fi
  done < <(grep -rnE '^#include "[a-z0-9_]+/' "$folder" --include='*.cpp' --include='*.h' || true)
done
exit $status
