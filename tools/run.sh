#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on simulated adapters. Further
# arguments go to the program. Without a project named among them (--workspace=FILE or
# -c FILE) the program starts on a temporary project, which is removed when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build_dir" --parallel "$(nproc)" --target tavrin

project_named=no
for argument in "$@"; do
  case "$argument" in
    --workspace | --workspace=* | -workspace | -workspace=* | --works* | -works*) project_named=yes ;;
    --temporary-workspace | -temporary-workspace) project_named=yes ;;
    -c) project_named=yes ;;
    -cl* | -ca*) ;; # -cleardevices, -cash
    -c?*) project_named=yes ;;
  esac
done
temporary=()
[ "$project_named" = yes ] || temporary=(--temporary-workspace)
exec "$build_dir/bin/tavrin" --sim=on "${temporary[@]}" "$@"
