#!/usr/bin/env bash
# build-rapidjson.sh BUILD_DIR: the JSON parser's headers (RapidJSON is a
# library of headers only) from Debian's own rapidjson source package, into
# BUILD_DIR/rapidjson/include, for the cross builds; prints that folder. The
# source package is fetched once into BUILD_DIR/rapidjson/source
# (scripts/debian-source.sh).
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)/rapidjson
source "$(dirname "$0")/debian-source.sh"
if [ -f "$out/include/rapidjson/reader.h" ]; then
  echo "$out/include"
  exit 0
fi
src=$out/source
qz_fetch_source rapidjson "$src" || exit 1
dir=$(ls -d "$src"/rapidjson-*/ | head -1)
mkdir -p "$out/include"
cp -R "$dir/include/rapidjson" "$out/include/"
echo "$out/include"
