# Sourced by the run and test scripts: makes sure the Debian packages that
# the build (run-demo.sh) or the build and the tests (run-tests.sh) need are
# installed. As root it installs what is missing with apt-get; otherwise it
# prints the apt-get line and stops.

# What building the programs and opening the dialog takes (run-demo.sh).
QZ_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev
  libexpat1-dev
  zlib1g-dev libminizip-dev rapidjson-dev
)
# What the tests take besides (run-tests.sh), a group of packages a line.
QZ_TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev
  g++-mingw-w64-x86-64 wine64 wine
  g++-arm-linux-gnueabihf qemu-user
  xvfb xdotool imagemagick x11-utils
  locales time strace
  dpkg-dev file lintian desktop-file-utils groff-base man-db unzip
  libxml2-utils gpsbabel gdal-bin
  mandoc
)

# qz_missing_packages PACKAGE...: those of them that are not installed.
qz_missing_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]}"
}

# qz_install_deps build|test: installs what building needs, and with "test"
# also what the tests need.
qz_install_deps() {
  local missing packages=("${QZ_BUILD_PACKAGES[@]}")
  [ "${1:-test}" = build ] || packages+=("${QZ_TEST_PACKAGES[@]}")
  missing=$(qz_missing_packages "${packages[@]}")
  if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "These packages are missing. Install them with:" >&2
      echo "  sudo apt-get update && sudo apt-get install -y $missing" >&2
      exit 1
    fi
    echo "Installing: $missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  fi
  [ "${1:-test}" = build ] && return 0
  # The tests run number formatting under a German locale.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    if [ "$(id -u)" -eq 0 ]; then
      sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
      grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
      locale-gen >/dev/null
    else
      echo "The de_DE.UTF-8 locale is missing; the locale test will be skipped." >&2
    fi
  fi
}
