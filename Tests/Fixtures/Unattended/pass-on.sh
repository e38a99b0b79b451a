#!/bin/sh
# Quillmarsh: this terminal has a hooks folder of its own, for the
# pre-push guard. This hands the hook on to the repository's.
here=$(dirname "$0")
next="$(cat "$here/chain" 2>/dev/null)/$(basename "$0")"
if [ -x "$next" ]; then exec "$next" "$@"; fi
exit 0
