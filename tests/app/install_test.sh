#!/usr/bin/env bash
# Installs the build into a scratch prefix, and under DESTDIR, and checks what lands where:
# the programs, the manual pages, the bash completion, the desktop entry and its icon.
# Usage: install_test.sh BUILD_DIR PREFIX
set -euo pipefail
build_dir=$1 prefix=$2

rm -rf "$prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
DESTDIR=$prefix/staged cmake --install "$build_dir" --prefix /usr/local >/dev/null

entry=$prefix/share/applications/veskar.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/veskar.svg
for root in "$prefix" "$prefix/staged/usr/local"; do
  for path in bin/veskar bin/veskar-cli share/man/man1/veskar-cli.1.gz share/man/man1/veskar.1.gz \
              share/bash-completion/completions/veskar-cli share/applications/veskar.desktop \
              share/icons/hicolor/scalable/apps/veskar.svg share/doc/veskar/README.md; do
    [ -e "$root/$path" ] || { echo "not installed: $root/$path"; exit 1; }
  done
done
said=$("$prefix/bin/veskar-cli" --version)
[[ $said == "veskar-cli (veskar) "* ]] || { echo "the installed veskar-cli --version says: $said"; exit 1; }
# The window's --version and --help print and end without a display to open.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10)
said=$("${no_display[@]}" "$prefix/bin/veskar" --version) || { echo "veskar --version failed without a display"; exit 1; }
[ "$said" = "veskar (veskar) ${said##* }" ] || { echo "veskar --version says: $said"; exit 1; }
"${no_display[@]}" "$prefix/bin/veskar" --help | grep -q '^Usage: veskar' || { echo "veskar --help failed"; exit 1; }
icon_line=$(grep '^Icon=' "$entry" || true)
[ "$icon_line" = "Icon=veskar" ] || { echo "the entry names its icon as '$icon_line', not Icon=veskar"; exit 1; }
grep -q '<svg ' "$icon" || { echo "$icon is no SVG image"; exit 1; }

if ! command -v desktop-file-validate >/dev/null; then
  echo "desktop-file-validate is missing (scripts/install-deps.sh installs desktop-file-utils)"
  [ "${CI:-}" = true ] && exit 1
  exit 77  # skipped on a developer machine
fi
said=$(desktop-file-validate "$entry" 2>&1) || { echo "$said"; exit 1; }
[ -z "$said" ] || { echo "desktop-file-validate: $said"; exit 1; }
