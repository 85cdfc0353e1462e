# shellcheck shell=bash
# What the database sandboxes share: finding an ODBC driver, the rule for missing packages, and the
# start/stop/run commands.
# Sourced by mariadb-sandbox.sh and postgresql-sandbox.sh, which define SANDBOX_NAME, usage,
# start_server DIR [--durable] and stop_server DIR before calling sandbox_main "$@".

die() {
  echo "$SANDBOX_NAME: $*" >&2
  exit 1
}

find_driver() {
  local name=$1 file
  for file in /usr/lib/*/odbc/"$name" /usr/lib/odbc/"$name" /usr/lib/*/"$name" /usr/lib64/"$name"; do
    [ -f "$file" ] && { echo "$file"; return 0; }
  done
  return 1
}

# Missing server packages (the arguments after DIR): under CI a failure; else DIR/UNAVAILABLE,
# which makes the tests skip.
mark_unavailable() {
  local dir=$1
  shift
  [ "${CI:-}" = true ] && die "missing: $*; run scripts/install-deps.sh"
  echo "missing: $*" >"$dir/UNAVAILABLE"
  echo "$SANDBOX_NAME: SKIPPED, missing: $* (scripts/install-deps.sh installs them)"
}

sandbox_main() {
  local command=${1:-} dir
  case "$command" in
    start)
      [ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$3" = --durable ]; } || { usage; exit 2; }
      start_server "$2" "${3:-}"
      ;;
    stop)
      [ $# -eq 2 ] || { usage; exit 2; }
      [ -d "$2" ] || exit 0
      stop_server "$(cd "$2" && pwd)"
      ;;
    run)
      [ $# -ge 3 ] || { usage; exit 2; }
      dir=$2
      shift 2
      mkdir -p "$dir"
      dir=$(cd "$dir" && pwd)
      # The folder is written into the trap: a local of this function is gone when it runs.
      # shellcheck disable=SC2064
      trap "stop_server $(printf %q "$dir")" EXIT
      trap 'exit 130' INT TERM
      start_server "$dir"
      [ -f "$dir/UNAVAILABLE" ] && die "$(cat "$dir/UNAVAILABLE")"
      # shellcheck source=/dev/null
      . "$dir/sandbox.env"
      "$@"
      ;;
    -h | --help | help)
      usage
      ;;
    *)
      usage >&2
      exit 2
      ;;
  esac
}
