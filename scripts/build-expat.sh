#!/usr/bin/env bash
# build-expat.sh windows|arm BUILD_DIR: builds the XML parser (Debian's own
# expat source package) with the cross compiler of the target, as a static
# library, into BUILD_DIR/expat/TARGET/{include,lib}, and prints that folder.
# The source package is fetched once into BUILD_DIR/expat/source
# (scripts/debian-source.sh). A build that is there already is kept.
set -euo pipefail
target=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)/expat
source "$(dirname "$0")/debian-source.sh"
cc=$(qz_cross_compiler "$target") || exit 2
prefix=$out/$target
if [ -f "$prefix/lib/libexpat.a" ] && [ -f "$prefix/include/expat.h" ]; then
  echo "$prefix"
  exit 0
fi

# The source, from the mirror and suites that the system's deb lines use.
src=$out/source
qz_fetch_source expat "$src" || exit 1
dir=$(ls -d "$src"/expat-*/ | head -1)
lib=$dir/lib
[ -f "$lib/xmlparse.c" ] || lib=$dir/expat/lib

# The three sources of the library, compiled as they are; the configuration
# header that the package's own build would generate is written here: the
# byte order is found at run time, and DTD support is on (expat's
# protection against entity expansion needs it; the program stops at any
# DOCTYPE before that matters).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/expat_config.h" <<'CONFIG'
#define BYTEORDER 0
#define HAVE_MEMMOVE 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define XML_CONTEXT_BYTES 1024
#define XML_DTD 1
#define XML_NS 1
#define XML_DEV_URANDOM 0
#define XML_POOR_ENTROPY 1
CONFIG
mkdir -p "$prefix/lib" "$prefix/include"
for f in xmlparse xmlrole xmltok; do
  "$cc" -O2 -DHAVE_EXPAT_CONFIG_H -DXML_STATIC -I"$work" -I"$lib" -c "$lib/$f.c" -o "$work/$f.o"
done
"${cc%gcc}ar" rcs "$prefix/lib/libexpat.a" "$work"/xmlparse.o "$work"/xmlrole.o "$work"/xmltok.o
cp "$lib/expat.h" "$lib/expat_external.h" "$prefix/include/"
echo "$prefix"
