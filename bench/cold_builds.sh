#!/usr/bin/env bash
# Times the builds of the README's two commands from cold: a fresh clone of one commit, an empty
# compiler cache, the same configuration as scripts/test.sh and scripts/host.sh. Prints the CPU
# seconds (user and system, all compilers and linkers included) and the wall time of each, and the
# number of compiler warnings each printed. Run it on a quiet machine, one commit after the other.
#   bench/cold_builds.sh [<commit>]     (default: HEAD)
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repository" rev-parse "${1:-HEAD}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-checkout "$repository" "$work/clone"
git -C "$work/clone" checkout -q "$commit"
cd "$work/clone"
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
build() {  # <name> <build folder> <cmake options...> -- <targets...>
  local name=$1 folder=$2; shift 2
  local options=() targets=()
  while (($#)) && [ "$1" != -- ]; do options+=("$1"); shift; done
  shift; targets=("$@")
  export CCACHE_DIR=$work/ccache-$name
  cmake -S . -B "$folder" -G Ninja "${options[@]}" >/dev/null
  /usr/bin/time -f "%U %S %e" -o "$work/$name.time" \
    cmake --build "$folder" ${targets[@]+--target "${targets[@]}"} >"$work/$name.log" 2>&1 ||
    { tail -40 "$work/$name.log"; exit 1; }
  read -r user system wall <"$work/$name.time"
  awk -v name="$name" -v user="$user" -v sys="$system" -v wall="$wall" \
    -v warnings="$(grep -c 'warning:' "$work/$name.log" || true)" 'BEGIN {
      printf "%-5s CPU %5.0f s (user %.0f, system %.0f), wall %5.0f s, %d warnings\n",
        name, user + sys, user, sys, wall, warnings }'
}
echo "commit $commit on $(nproc) cores"
build test build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BENCH=OFF --
build host build/release -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -- QuillmarshHost
