#!/usr/bin/env bash
# Packs what a Windows user needs: the program and a short readme in the system's code page.
set -euo pipefail
build=$1
out=dist/veltdup
rm -rf dist && mkdir -p "$out"
cp "$build/veltdup.exe" "$out/"
x86_64-w64-mingw32-strip "$out/veltdup.exe"
iconv -f UTF-8 -t CP932 res/readme-dist.txt | sed 's/$/\r/' >"$out/readme.txt"
(cd dist && zip -q -r veltdup.zip veltdup)
echo "dist: dist/veltdup.zip"
ls -l dist/veltdup.zip
