#!/usr/bin/env bash
# Configures and builds into $1 (default: build). Extra arguments go to cmake.
#   build.sh --program [dir] ...   only the program and its tools (no tests)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target=()
if [[ "${1:-}" == "--program" ]]; then
  target=(--target medrova-program)
  shift
fi
build="${1:-$root/build}"
shift || true
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
else
  cmake -S "$root" -B "$build" "$@" >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" "${target[@]}"
