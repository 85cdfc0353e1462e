#!/usr/bin/env bash
# Builds the Debian package of a build tree, checks it with lintian, installs it with what it needs,
# tries the installed veskar-cli (its version, a load of samples/KADR.dbf into SQLite, its manual page)
# and removes the package again.
# Usage: scripts/package-test.sh [BUILD_DIR]   (default build/release; needs root or sudo)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=$(cd "${1:-build/release}" && pwd)
fail() { echo "package test: $*"; exit 1; }

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    [ "${CI:-}" = true ] && fail "needs root or sudo"
    echo "package test: skipped (needs root or sudo)"
    exit 0
  fi
  sudo="sudo -n"
fi
if dpkg-query -W -f='${Status}' veskar 2>/dev/null | grep -q "install ok installed" && [ "${CI:-}" != true ]; then
  echo "package test: skipped (a veskar package is installed here; it is left as it is)"
  exit 0
fi

started=$(date +%s)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/veskar_*.deb)
echo "== lintian $(basename "$deb")"
lintian --fail-on error "$deb"

echo "== dpkg -i, apt-get -f install"
# dpkg leaves a package whose dependencies are missing unconfigured; apt-get then brings them.
$sudo dpkg -i "$deb" || echo "(dpkg -i: dependencies missing; apt-get -f install brings them)"
DEBIAN_FRONTEND=noninteractive $sudo apt-get -f install -y -qq --no-install-recommends
dpkg-query -W -f='${Status}' veskar | grep -q "install ok installed" || fail "the package is not installed"
removed=false
remove() { $removed || $sudo dpkg -r veskar >/dev/null; removed=true; }
trap 'remove; rm -rf "$work"' EXIT

[ "$(command -v veskar-cli)" = /usr/bin/veskar-cli ] || fail "veskar-cli is not /usr/bin/veskar-cli"
version=$(/usr/bin/veskar-cli --version)
echo "$version"
grep -q "^veskar-cli (veskar) [0-9]" <<<"$version" || fail "veskar-cli --version said: $version"
window_version=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/veskar --version) || fail "veskar --version failed"
[ "$window_version" = "${version/veskar-cli/veskar}" ] || fail "veskar --version said: $window_version"

mkdir "$work/load" && cp "$root/samples/KADR.dbf" "$work/load/"
(cd "$work/load" && VESKAR_UID=demo/demo /usr/bin/veskar-cli --base kadry.sqlite --yes KADR)
rows=$(sqlite3 "$work/load/kadry.sqlite" 'SELECT count(*) FROM KADR')
[ "$rows" = 285 ] || fail "the installed veskar-cli loaded $rows rows of KADR, not 285"

page=$(man -w veskar-cli) || fail "man -w veskar-cli finds no page"
[ "$page" = /usr/share/man/man1/veskar-cli.1.gz ] || fail "man -w veskar-cli gives $page"
man -w veskar >/dev/null || fail "man -w veskar finds no page"
for path in /usr/share/applications/veskar.desktop /usr/share/icons/hicolor/scalable/apps/veskar.svg \
            /usr/share/bash-completion/completions/veskar-cli /usr/share/doc/veskar/copyright; do
  [ -e "$path" ] || fail "not installed: $path"
done

remove
[ ! -e /usr/bin/veskar-cli ] || fail "dpkg -r veskar left /usr/bin/veskar-cli"
echo "package test: ok ($(($(date +%s) - started)) s)"
