#!/bin/sh
# Quillmarsh: starts an unattended build. Nothing in this file comes from
# the log or the repository; the brief and the settings are read from the
# files the session's variables name.
printf '\n  Quillmarsh: unattended build of %s\n' "${PENNOAK_ITEM:-this log}"
printf '  Its commands run without asking, inside a sandbox: this worktree, and nothing else of yours.\n'
printf '  Type to take over. What it may do without asking stays the same until the session ends.\n\n'
if [ -n "${QUILLMARSH_PATH_PREPEND:-}" ]; then PATH="$QUILLMARSH_PATH_PREPEND:$PATH"; fi
GH_TOKEN=
if command -v gh >/dev/null 2>&1; then GH_TOKEN="$(gh auth token 2>/dev/null)"; fi
if [ -z "$GH_TOKEN" ]; then
  printf '  gh is not signed in on this Mac, so this session cannot push or open the pull request.\n\n'
fi
# The agent gets only the variables listed here that are set. Their values
# reach it through its environment, never its command line, where every
# user of this machine could read them; all else is taken out by name.
present=
quillmarsh_keep=' '
for name in HOME USER LOGNAME SHELL PATH TERM COLORTERM TERM_PROGRAM LANG LC_ALL LC_CTYPE LC_MESSAGES TZ TMPDIR ANTHROPIC_API_KEY ANTHROPIC_AUTH_TOKEN CLAUDE_CODE_OAUTH_TOKEN PENNOAK_RUN_TOKEN ANTHROPIC_BASE_URL CLAUDE_CONFIG_DIR MY_VAR _other2; do
  eval "present=\${$name+set}"
  if [ "$present" = set ]; then export "${name?}"; quillmarsh_keep="$quillmarsh_keep$name "; fi
done
if [ -n "$GH_TOKEN" ]; then
  GH_CONFIG_DIR=$QUILLMARSH_GH_CONFIG
  GH_PROMPT_DISABLED=1
  GH_NO_UPDATE_NOTIFIER=1
  export GH_TOKEN GH_CONFIG_DIR GH_PROMPT_DISABLED GH_NO_UPDATE_NOTIFIER
  quillmarsh_keep="${quillmarsh_keep}GH_TOKEN GH_CONFIG_DIR GH_PROMPT_DISABLED GH_NO_UPDATE_NOTIFIER "
fi
quillmarsh_names=$(/usr/bin/awk 'BEGIN { for (name in ENVIRON) print name }') || {
  printf '  quillmarsh: the environment cannot be listed, so the build does not start.\n' >&2
  exit 1
}
set --
while IFS= read -r name; do
  case "$quillmarsh_keep" in
    *" $name "*) ;;
    *) if [ -n "$name" ]; then set -- "$@" -u "$name"; fi ;;
  esac
done <<QUILLMARSH_NAMES
$quillmarsh_names
QUILLMARSH_NAMES
exec /usr/bin/env "$@" claude --settings "$PENNOAK_AGENT_SETTINGS" --setting-sources user --permission-mode acceptEdits "$(cat "$PENNOAK_BRIEF")"
