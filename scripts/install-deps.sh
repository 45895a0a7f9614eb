#!/usr/bin/env bash
# Installs every build, test and run dependency from Debian's packages.
# Idempotent: skips apt entirely when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qcoro-qt6-dev nlohmann-json3-dev
  libsqlite3-dev sqlite3 libhdf5-dev hdf5-tools libfftw3-dev xtensor-dev xtl-dev libxsimd-dev
  libgtest-dev googletest libgmock-dev libbenchmark-dev libcpp-httplib-dev libspdlog-dev
  qtkeychain-qt6-dev libicu-dev fonts-inconsolata fonts-dejavu-core xvfb xauth
  libbackward-cpp-dev libdw-dev
  gnome-keyring dbus
  python3-numpy python3-h5py imagemagick xdotool
)

# One query for all of them: a query per package costs seconds on a busy machine.
installed=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Package}\n' "${PACKAGES[@]}" 2>/dev/null |
  sed -n 's/^ii *|//p' | tr '\n' ' ') "
missing=()
for p in "${PACKAGES[@]}"; do
  case "$installed" in
    *" $p "*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
