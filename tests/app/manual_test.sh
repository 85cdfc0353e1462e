#!/usr/bin/env bash
# The manual pages and the bash completion made from the option rows: they render
# without a warning, hold every option of --help, and complete as a user types.
# Usage: manual_test.sh BUILD_DIR
set -euo pipefail
build_dir=$(cd "$1" && pwd)
man_dir=$build_dir/man cli=$build_dir/app/veskar-cli
fail() { echo "$*"; exit 1; }
command -v man >/dev/null || fail "man is missing (scripts/install-deps.sh installs man-db)"
export LC_ALL=C.UTF-8 MANWIDTH=80

for page in veskar-cli.1 veskar.1; do
  warnings=$(man --warnings -E UTF-8 -l "$man_dir/$page" 2>&1 >/dev/null) || fail "man cannot show $page"
  [ -z "$warnings" ] || fail "$page: $warnings"
  gzip -t "$man_dir/$page.gz" || fail "$page.gz is no gzip file"
done

shown=$(man -E UTF-8 -l "$man_dir/veskar-cli.1" 2>/dev/null | col -b)
for option in $("$cli" --help | grep -o '^  --[a-z-]*'); do
  grep -q -- "^       $option" <<<"$shown" || fail "the manual page has no entry for $option"
done
for heading in OPTIONS Input Target Rules Migration Speed Output ENVIRONMENT "EXIT STATUS"; do
  grep -q "^ *$heading\$" <<<"$shown" || fail "the manual page has no section $heading"
done
exits=$(sed -n '/^EXIT STATUS/,/^SEE ALSO/p' <<<"$shown" | grep -o '^       [0-9]\+' | tr -d ' ' | tr '\n' ' ')
[ "$exits" = "0 1 2 3 130 143 129 " ] || fail "the exit statuses listed are '$exits'"
# The text rules keep --batch's arrays: nothing says they turn it off.
! grep -q 'Turned off by --encoding' <<<"$shown" || fail "--batch says --encoding turns it off"
grep -q 'NO_COLOR' <<<"$shown" || fail "the manual page does not name NO_COLOR"

completes() {  # completes WORD... : what the completion offers for the last word
  (cd "$work" && bash -c 'source "$1"; shift; COMP_WORDS=(veskar-cli "$@"); COMP_CWORD=$#; _veskar_cli
     for word in "${COMPREPLY[@]}"; do echo "$word"; done | LC_ALL=C sort | tr "\n" " "' completion "$man_dir/veskar-cli" "$@")
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/archive" && touch "$work/KADR.DBF" "$work/notes.txt"
expect() {  # expect "OFFERED" WORD...
  local expected=$1 said
  shift
  said=$(completes "$@")
  [ "$said" = "$expected" ] || fail "completing '$*' offers '$said', not '$expected'"
}
expect "--rename-fields " --renam
expect "postgresql " --dialect p
expect "koi8-r koi8-u " --encoding koi
expect "" --batch ""
expect "KADR.DBF archive " ""  # a folder of tables, or a table file
expect "KADR.DBF " --yes K
expect "notes.txt " --base n  # an SQLite file of any name, or a data source
echo "manual pages and completion: ok"
