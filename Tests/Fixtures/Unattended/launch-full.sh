#!/bin/sh
# Quillmarsh: starts an unattended build with full access. Nothing in
# this file comes from the log or the repository; the brief and the
# settings are read from the files the session's variables name.
printf '\n  Quillmarsh: unattended build of %s, with full access\n' "${PENNOAK_ITEM:-this log}"
printf '  Its commands run without asking, as you: no sandbox. It never merges.\n'
printf '  Type to take over. What it may do without asking stays the same until the session ends.\n\n'
if [ -n "${QUILLMARSH_PATH_PREPEND:-}" ]; then PATH="$QUILLMARSH_PATH_PREPEND:$PATH"; fi
export PATH
exec claude --settings "$PENNOAK_AGENT_SETTINGS" --permission-mode acceptEdits "$(cat "$PENNOAK_BRIEF")"
