#!/usr/bin/env bash
# The build names its sources one by one (CMakeLists.txt). A .cpp file added under src/, tests/ or bench/ but
# not named there would never be compiled, and its tests would silently never run: fail on every such file.
set -euo pipefail
cd "$(dirname "$0")/.."
named=$(sed 's/#.*//' CMakeLists.txt | tr -s ' \t()' '\n\n\n\n')
missing=0
while IFS= read -r file; do
    if ! grep -Fxq -- "$file" <<<"$named"; then
        echo "check-sources: $file is not listed in CMakeLists.txt" >&2
        missing=1
    fi
done < <(find src tests bench -name '*.cpp' | LC_ALL=C sort)
exit $missing
