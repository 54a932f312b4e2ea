#!/usr/bin/env bash
# Fails when one of the given add-on libraries exports a GNU "unique" symbol:
# the dynamic loader never unloads such a library, so its detach never runs.
#
#   scripts/check_unique_symbols.sh LIBRARY...
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "check_unique_symbols: no library given" >&2
  exit 2
fi
status=0
for library in "$@"; do
  symbols=$(readelf --dyn-syms --wide "$library")
  unique=$(awk '$5 == "UNIQUE"' <<<"$symbols")
  if [ -n "$unique" ]; then
    echo "$library cannot be unloaded; its GNU unique symbols:" >&2
    echo "$unique" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no GNU unique symbol in $# add-on libraries"
exit "$status"
