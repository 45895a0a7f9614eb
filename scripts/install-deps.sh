#!/usr/bin/env bash
# Installs every build, test and run dependency from Debian's packages.
# Idempotent: calls no apt-get when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qcoro-qt6-dev nlohmann-json3-dev
  libsqlite3-dev sqlite3 libhdf5-dev hdf5-tools libfftw3-dev xtensor-dev xtl-dev libxsimd-dev
  libgtest-dev googletest libgmock-dev libbenchmark-dev libcpp-httplib-dev libspdlog-dev
  qtkeychain-qt6-dev libicu-dev fonts-inconsolata fonts-dejavu-core xvfb xauth locales
  libbackward-cpp-dev libdw-dev zlib1g-dev
  gnome-keyring dbus dbus-bin
  python3-numpy python3-h5py imagemagick xdotool
)

# Prints the packages of PACKAGES that are not installed, one per line.
missing_packages() {
  # One query for all of them: a query per package costs seconds on a busy machine. It exits 1
  # when any of them is unknown to dpkg, which on a fresh machine is the usual case; what it
  # printed is still the answer for the others.
  local listing
  listing=$(dpkg-query -W -f='${db:Status-Abbrev}|${Package}\n' "${PACKAGES[@]}" 2>/dev/null) || true
  local installed
  installed=" $(printf '%s\n' "$listing" | sed -n 's/^ii *|//p' | tr '\n' ' ') "
  local p
  for p in "${PACKAGES[@]}"; do
    case "$installed" in
      *" $p "*) ;;
      *) printf '%s\n' "$p" ;;
    esac
  done
}

mapfile -t missing < <(missing_packages)
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: no apt-get here; install these Debian packages by hand: ${missing[*]}" >&2
  exit 1
fi
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: not root and no sudo; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  SUDO=(sudo)
fi
echo "Installing: ${missing[*]}"
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"

# apt-get can report success without installing what was asked for; a dependency still missing
# would otherwise only show much later, as a confusing build error.
mapfile -t still_missing < <(missing_packages)
if [ ${#still_missing[@]} -ne 0 ]; then
  echo "install-deps: still not installed after apt-get: ${still_missing[*]}" >&2
  exit 1
fi
