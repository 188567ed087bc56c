#!/usr/bin/env bash
# build-zlib.sh windows|arm BUILD_DIR: builds zlib and its minizip (the zip
# reader and writer in zlib's contrib folder, which Debian ships as
# libminizip) from Debian's own zlib source package with the cross compiler
# of the target, as two static libraries, into
# BUILD_DIR/zlib/TARGET/{include,lib}, and prints that folder. The source
# package is fetched once into BUILD_DIR/zlib/source
# (scripts/debian-source.sh). A build that is there already is kept.
set -euo pipefail
target=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)/zlib
source "$(dirname "$0")/debian-source.sh"
cc=$(qz_cross_compiler "$target") || exit 2
prefix=$out/$target
if [ -f "$prefix/lib/libminizip.a" ] && [ -f "$prefix/lib/libz.a" ] &&
   [ -f "$prefix/include/minizip/unzip.h" ]; then
  echo "$prefix"
  exit 0
fi
src=$out/source
qz_fetch_source zlib "$src" || exit 1
dir=$(ls -d "$src"/zlib-*/ | head -1)
minizip=$dir/contrib/minizip
[ -f "$minizip/unzip.c" ] || { echo "build-zlib.sh: $minizip/unzip.c is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$prefix/lib" "$prefix/include/minizip"
# zlib: every source of the library, as its own makefile lists them.
zobjects=()
for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
         inftrees trees uncompr zutil; do
  "$cc" -O2 -D_LARGEFILE64_SOURCE=1 -I"$dir" -c "$dir/$f.c" -o "$work/$f.o"
  zobjects+=("$work/$f.o")
done
"${cc%gcc}ar" rcs "$prefix/lib/libz.a" "${zobjects[@]}"
cp "$dir/zlib.h" "$dir/zconf.h" "$prefix/include/"
# minizip: the zip reader and writer and the file functions they call
# through; the program gives its own file functions, so no file of the
# system is opened by the library. No encryption (NOCRYPT): an encrypted
# member is refused, never decrypted.
mobjects=()
for f in ioapi unzip zip; do
  "$cc" -O2 -DNOCRYPT -DNOUNCRYPT -D_LARGEFILE64_SOURCE=1 -I"$dir" -I"$minizip" \
    -c "$minizip/$f.c" -o "$work/mz-$f.o"
  mobjects+=("$work/mz-$f.o")
done
"${cc%gcc}ar" rcs "$prefix/lib/libminizip.a" "${mobjects[@]}"
cp "$minizip/ioapi.h" "$minizip/unzip.h" "$minizip/zip.h" "$prefix/include/minizip/"
echo "$prefix"
