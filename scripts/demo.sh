#!/usr/bin/env bash
# Demonstration: installs what is missing, builds veskar-cli, loads samples/KADR.dbf into the embedded default database, shows what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

root=$(pwd)
dir="${VESKAR_BUILD_DIR:-build/release}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target veskar-cli
cli="$(cd "$dir" && pwd)/app/veskar-cli"

# The embedded default is veskar.db in the current directory, next to the table file.
work="${VESKAR_DEMO_DIR:-build/demo}"
mkdir -p "$work"
cp samples/KADR.dbf "$work/"
cd "$work"

# SQLite asks for no user or password, but the load wants the pair written as user/password.
export VESKAR_UID="${VESKAR_UID:-demo/demo}"
echo "== veskar-cli --yes KADR (in $work)"
"$cli" --yes --base "" KADR

echo
echo "== $work/veskar.db now holds"
sqlite3 veskar.db "SELECT 'table ' || name || ': ' || sql FROM sqlite_master WHERE type = 'table';"
sqlite3 veskar.db "SELECT 'rows: ' || count(*) || ', with a dismissal date: ' || count(DATAU) FROM KADR;"
echo
sqlite3 -header -column veskar.db \
  "SELECT TABNOM, FAM, IMYA, OTCH, POL, DATAR, DOLZHN, OKLAD, STAVKA, DATAU FROM KADR ORDER BY TABNOM LIMIT 12;"
echo
echo "Look further with: sqlite3 $work/veskar.db 'SELECT * FROM KADR'"
