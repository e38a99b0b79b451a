#!/usr/bin/env bash
# Builds the session host and runs it in the foreground on the default host directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Paths inside the checkout hash relative to it, so clones and worktrees share one compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF >/dev/null
cmake --build build/release --target QuillmarshHost
directory=${QUILLMARSH_HOST_DIRECTORY:-${XDG_RUNTIME_DIR:-$HOME/.local/state}/quillmarsh/host}
mkdir -p "$(dirname "$directory")"
exec build/release/QuillmarshHost --directory "$directory" "$@"
