#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the desktop entry and its icon.
# Usage: desktop_entry_test.sh BUILD_DIR PREFIX
set -euo pipefail
build_dir=$1 prefix=$2

rm -rf "$prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

entry=$prefix/share/applications/veskar.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/veskar.svg
for path in "$prefix/bin/veskar" "$entry" "$icon"; do
  [ -e "$path" ] || { echo "not installed: $path"; exit 1; }
done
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
