#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on simulated adapters with
# a temporary project, which is removed when the program ends. Further arguments go to
# the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build_dir" --parallel "$(nproc)" --target tavrin
exec "$build_dir/bin/tavrin" --sim=on --temporary-workspace "$@"
