#!/usr/bin/env bash
# build-expat.sh windows|arm BUILD_DIR: builds the XML parser (Debian's own
# expat source package) with the cross compiler of the target, as a static
# library, into BUILD_DIR/expat/TARGET/{include,lib}, and prints that folder.
# The source package is fetched once into BUILD_DIR/expat/source through an
# apt configuration of its own that adds the deb-src line for this one call;
# the system's apt sources stay as they are. A build that is there already is
# kept.
set -euo pipefail
target=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)/expat
case $target in
  windows) cc=x86_64-w64-mingw32-gcc ;;
  arm) cc=arm-linux-gnueabihf-gcc ;;
  *) echo "build-expat.sh: unknown target '$target'" >&2; exit 2 ;;
esac
prefix=$out/$target
if [ -f "$prefix/lib/libexpat.a" ] && [ -f "$prefix/include/expat.h" ]; then
  echo "$prefix"
  exit 0
fi

# The source, from the mirror and suites that the system's deb lines use.
src=$out/source
if ! ls -d "$src"/expat-*/lib >/dev/null 2>&1; then
  apt_dir=$out/apt
  rm -rf "$apt_dir" "$src"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$src"
  # deb-src lines for each Debian deb line of the system's sources (one-line
  # and deb822 style).
  {
    grep -hE '^\s*deb\s' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -E 's/^\s*deb\s/deb-src /' || true
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk '
        function flush() { if (types ~ /deb/ && uris != "" && uris ~ /debian/)
          { n = split(suites, s, " "); for (i = 1; i <= n; i++) print "deb-src " uris " " s[i] " " comps }
          types = uris = suites = comps = "" }
        /^[[:space:]]*$/ { flush(); next }
        /^Types:/ { types = $0; sub(/^Types:[[:space:]]*/, "", types) }
        /^URIs:/ { uris = $2 }
        /^Suites:/ { suites = $0; sub(/^Suites:[[:space:]]*/, "", suites) }
        /^Components:/ { comps = $0; sub(/^Components:[[:space:]]*/, "", comps) }
        END { flush() }' "$f"
    done
  } | grep -E '^deb-src \S*debian' | sort -u > "$apt_dir/sources.list"
  apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/parts"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
            -o "APT::Sandbox::User=root")
  apt-get "${apt_opts[@]}" -qq update >&2
  # The newest version that the mirror has the files of (a mirror may lack
  # those of a suite it lists).
  fetched=
  for version in $(apt-cache "${apt_opts[@]}" showsrc expat | sed -n 's/^Version: //p' | sort -rV -u); do
    if (cd "$src" && apt-get "${apt_opts[@]}" -qq source "expat=$version" >&2); then
      fetched=$version
      break
    fi
    rm -rf "${src:?}"/*
  done
  [ -n "$fetched" ] || { echo "build-expat.sh: the expat source package can't be fetched" >&2; exit 1; }
fi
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
