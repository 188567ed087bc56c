# Sourced by the scripts that build a library for a cross target from
# Debian's own source package (build-expat.sh, build-zlib.sh,
# build-rapidjson.sh).
#
# qz_fetch_source PACKAGE FOLDER: unpacks the newest version of the source
# package PACKAGE that the mirror has into FOLDER (once: a folder that holds
# an unpacked source already is kept). It goes through an apt configuration
# of its own in FOLDER/../apt that adds a deb-src line for each Debian deb
# line of the system's sources (one-line and deb822 style) for this one call;
# the system's apt sources stay as they are.
qz_fetch_source() {
  local package=$1 src=$2 apt_dir version fetched=
  if ls -d "$src"/"$package"-*/ >/dev/null 2>&1; then
    return 0
  fi
  apt_dir=$(dirname "$src")/apt
  rm -rf "$apt_dir" "$src"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$src"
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
  local apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/parts"
                  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
                  -o "APT::Sandbox::User=root")
  apt-get "${apt_opts[@]}" -qq update >&2
  # The newest version that the mirror has the files of (a mirror may lack
  # those of a suite it lists).
  for version in $(apt-cache "${apt_opts[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -rV -u); do
    if (cd "$src" && apt-get "${apt_opts[@]}" -qq source "$package=$version" >&2); then
      fetched=$version
      break
    fi
    rm -rf "${src:?}"/*
  done
  if [ -z "$fetched" ]; then
    echo "the $package source package can't be fetched" >&2
    return 1
  fi
}

# qz_cross_compiler windows|arm: the C compiler of the target.
qz_cross_compiler() {
  case $1 in
    windows) echo x86_64-w64-mingw32-gcc ;;
    arm) echo arm-linux-gnueabihf-gcc ;;
    *) echo "unknown target '$1'" >&2; return 2 ;;
  esac
}
