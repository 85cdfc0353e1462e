#!/usr/bin/env bash
# Regenerates samples/KADR.dbf (300 records) with the C++ compiler the build needs anyway.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra -I. -o "$work/make_kadr" samples/kadr_table.cpp samples/make_kadr.cpp
"$work/make_kadr" samples/KADR.dbf "${1:-300}"
