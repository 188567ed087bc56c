#!/usr/bin/env bash
# check-debian-package.sh BUILD_DIR VERSION TEXT_FILE: makes the .deb with
# cpack, checks its fields and contents (and lintian, when it is installed,
# finds no error), extracts it into a temporary folder and runs the
# extracted qzconv there: --version, and an import, an export and an import
# again that must give the same store file.
set -euo pipefail
build=$1 version=$2 text=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack did not make the package"
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb in $work/out"
deb=${debs[0]}
echo "package: $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = qz7100convert ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for library in libc6 libstdc++6 libqt6widgets6; do
  grep -q "$library" <<<"$depends" || fail "$library is not among the dependencies"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
for path in usr/bin/qzconv usr/bin/QZ7100Convert usr/share/man/man1/qzconv.1.gz \
    usr/share/applications/qz7100convert.desktop \
    usr/share/icons/hicolor/48x48/apps/qz7100convert.png \
    usr/share/icons/hicolor/256x256/apps/qz7100convert.png \
    usr/share/man/man1/QZ7100Convert.1.gz \
    usr/share/doc/qz7100convert/copyright usr/share/doc/qz7100convert/changelog.gz; do
  [ -e "$root/$path" ] || fail "$path is missing"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/qz7100convert.desktop" || fail "desktop entry"
fi

qzconv="$root/usr/bin/qzconv"
[ "$("$qzconv" --version)" = "qzconv (QZ7100Convert) $version" ] || fail "qzconv --version"
cd "$work"
"$qzconv" import --set tourbook --numbers point "$text" first.dat
"$qzconv" export --numbers point first.dat tours.csv
"$qzconv" import --set tourbook --numbers point tours.csv second.dat
[ -s first.dat ] || fail "the import wrote nothing"
cmp first.dat second.dat || fail "export and import again changed the store file"

if command -v lintian >/dev/null; then
  lintian --fail-on error --no-tag-display-limit "$deb" || fail "lintian found errors"
fi
echo "ok"
