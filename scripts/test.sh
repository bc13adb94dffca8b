#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: an optimised build with
# warnings as errors, a build under the address and undefined-behaviour
# sanitizers, and the libFuzzer targets (clang) for a bounded time each.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --tests
jobs="$(nproc)"

cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
