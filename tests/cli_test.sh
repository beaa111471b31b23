#!/usr/bin/env bash
# The command line as a user meets it: message on stderr, exit status 1,
# nothing else started.
set -u
client="$1"
usage="Duskmoor: Uso: client [pasta-do-projeto] [--offline] [--login-url URL]"
url="Duskmoor: --login-url precisa ser uma URL http:// ou https:// válida"
failures=0

check() {
  local expected="$1"; shift
  local err status
  err=$("$client" "$@" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 1 ] || [ "$err" != "$expected" ]; then
    echo "client $*: status $status, stderr '$err' (esperado 1, '$expected')"
    failures=$((failures + 1))
  fi
}

check "$usage" a b
check "$usage" -x
check "$usage" --login-url
check "$usage" --offline --bogus
check "$url" --login-url ftp://x
check "$url" --login-url=https://
check "$url" "--login-url=http://a b"
exit $((failures > 0))
