#!/usr/bin/env bash
# scripts/run's start-up, a hundred times over on a built tree: each run installs nothing, builds
# nothing, finds both programs and says so; none falls back to starting the server alone.
#
# Usage: RunScriptStartUpLoop.sh SOURCE_DIR BUILD_DIR.
set -euo pipefail
source_dir="$(cd "${1:?source folder}" && pwd)"
build="$(cd "${2:?build folder}" && pwd)"
for run in $(seq 100); do
    if ! output="$(TARN_BUILD_DIR="$build" "$source_dir/scripts/run" --build-only 2>&1 </dev/null)"; then
        echo "FAIL: run $run ended with an error:" >&2
        echo "$output" >&2
        exit 1
    fi
    if grep -q 'not part of this version' <<<"$output" ||
       ! grep -qx "scripts/run: built $build/src/Server/tessary-server and $build/src/Tarn/Studio/IntegrationUI/tessary" <<<"$output"; then
        echo "FAIL: run $run did not find both programs:" >&2
        echo "$output" >&2
        exit 1
    fi
done
echo "PASS: 100 starts of scripts/run found the server and the editor"
