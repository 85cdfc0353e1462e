#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demonstration need (only what is missing);
# with --fuzz also what the fuzz harnesses need.
set -euo pipefail

# galera-4, mariadb-backup, mariadb-server (its state-transfer scripts) and socat: the cluster of
# scripts/galera-sandbox.sh.
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  qt6-base-dev libgl-dev libxcb1-dev fonts-dejavu-core
  xvfb openbox wmctrl xdotool x11-utils
  unixodbc-dev odbcinst libsqliteodbc odbc-mariadb mariadb-server-core mariadb-client-core
  galera-4 mariadb-backup mariadb-server socat
  postgresql odbc-postgresql libpq-dev
  gdal-bin desktop-file-utils
  libssl-dev
  man-db bsdextrautils dpkg-dev file lintian
)

# --fuzz: also clang and its fuzzer runtime, for scripts/fuzz.sh (the test builds need neither).
if [ "${1:-}" = --fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
