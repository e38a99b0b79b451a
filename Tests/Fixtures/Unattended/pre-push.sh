#!/bin/sh
# Quillmarsh: an unattended build never pushes to the branches listed in
# the file "protected" beside this one. A guard, not a wall: git push
# --no-verify skips it.
here=$(dirname "$0")
if [ ! -r "$here/protected" ]; then
  echo "quillmarsh: the push guard cannot read its list of branches, so nothing is pushed" >&2
  exit 1
fi
refs=$(cat)
while read -r lref lsha rref rsha; do
  while IFS= read -r name; do
    if [ -n "$name" ] && [ "$rref" = "refs/heads/$name" ]; then
      printf 'quillmarsh: pushing to %s is not allowed in an unattended build\n' "$name" >&2
      exit 1
    fi
  done < "$here/protected"
done <<QUILLMARSH_REFS
$refs
QUILLMARSH_REFS
next="$(cat "$here/chain" 2>/dev/null)/pre-push"
if [ -x "$next" ]; then
  printf '%s\n' "$refs" | "$next" "$@"
  exit $?
fi
exit 0
