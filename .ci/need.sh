#!/usr/bin/env bash
# Checks that the Debian packages a command needs are installed, by the one
# list .ci/packages, before anything is configured or built; installs the
# missing ones where it may (as root, with apt-get), else stops with the one
# apt-get line that would mend it.
#
#   .ci/need.sh [--no-install] [--list FILE] GROUP...
#
# GROUP is run, test or ci (the second column of the list). Exit status: 0
# everything is there (or has just been installed), 1 something is missing
# and was not installed, 2 usage error or a list that cannot be read.
set -uo pipefail
usage() {
  cat <<'USAGE'
usage: need.sh [--no-install] [--list FILE] GROUP...
Checks that the Debian packages of each GROUP (run, test, ci) of the list
are installed: each by a command on the PATH or a file that exists. As root
with apt-get, installs the missing ones quietly, saying which on one line;
otherwise names them and the apt-get line that installs them.

  --no-install  only check, never install
  --list FILE   the list (default: .ci/packages beside this script)
  --help        show this help and exit

exit status: 0 every package is installed, 1 some are missing and were not
installed, 2 usage error or a list that cannot be read
USAGE
}
bad_usage() {
  echo "need.sh: $1" >&2
  echo "(need.sh --help tells more)" >&2
  exit 2
}

list=$(dirname "$0")/packages
install=1
groups=()
while [ $# -gt 0 ]; do
  case $1 in
    --help) usage; exit 0 ;;
    --no-install) install=0 ;;
    --list) [ $# -ge 2 ] || bad_usage "--list needs a value"; list=$2; shift ;;
    --list=*) list=${1#--list=} ;;
    -*) bad_usage "unknown option '$1'" ;;
    run | test | ci) groups+=("$1") ;;
    *) bad_usage "expected a GROUP (run, test or ci), found '$1'" ;;
  esac
  shift
done
[ ${#groups[@]} -gt 0 ] || bad_usage "expected a GROUP (run, test or ci)"
[ -f "$list" ] && [ -r "$list" ] || { echo "need.sh: cannot read $list" >&2; exit 2; }

# installed KIND WHAT: whether the package's sign is there.
installed() {
  case $1 in
    cmd) command -v "$2" >/dev/null 2>&1 ;;
    file) compgen -G "$2" >/dev/null ;;
  esac
}

# The packages of the groups asked for that are not installed.
missing() {
  local lineno=0 package group kind what rest
  while read -r package group kind what rest; do
    lineno=$((lineno + 1))
    case $package in '' | '#'*) continue ;; esac
    if [ -z "$what" ] || [ -n "$rest" ] || { [ "$kind" != cmd ] && [ "$kind" != file ]; }; then
      echo "need.sh: $list:$lineno: expected 'PACKAGE GROUP cmd NAME' or 'PACKAGE GROUP file PATH'" >&2
      return 2
    fi
    case " ${groups[*]} " in *" $group "*) ;; *) continue ;; esac
    installed "$kind" "$what" || echo "$package"
  done <"$list"
}

absent=$(missing) || exit 2
[ -n "$absent" ] || exit 0
# shellcheck disable=SC2086
set -- $absent
if [ $install -eq 1 ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "need.sh: installing $* (apt-get)"
  log=$(mktemp "${TMPDIR:-/tmp}/tesmara-need.XXXXXX")
  if DEBIAN_FRONTEND=noninteractive apt-get update -q >"$log" 2>&1 &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$@" >>"$log" 2>&1; then
    rm -f "$log"
    absent=$(missing) || exit 2
    [ -n "$absent" ] || exit 0
    echo "need.sh: still not installed after apt-get: $absent" >&2
  else
    tail -n 20 "$log" >&2
    rm -f "$log"
    echo "need.sh: apt-get could not install $*" >&2
  fi
  exit 1
fi
echo "need.sh: not installed: $*; install them (as root) with:" >&2
echo "  apt-get install -y $*" >&2
exit 1
