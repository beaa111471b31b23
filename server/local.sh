#!/usr/bin/env bash
# Starts the local account service and world server on loopback, for playing
# online against this checkout. Ctrl-C stops both.
#
#   bash server/local.sh
#
# First run: creates a development account (DUSKMOOR_DEV_ACCOUNT, "teste";
# password DUSKMOOR_DEV_PASSWORD, "teste123") with the character "Aventureira"
# in the world "Duskmoor". Loopback only: never use these on a shared machine. Data lives in
# build/local-servers/ (the database; the world's certificate is made anew
# at each start and published in the database for the account service).
#
# Environment: DUSKMOOR_ACCOUNT_PORT (8080), DUSKMOOR_WORLD_PORT (7172),
# DUSKMOOR_BUILD (the build folder, build/). The world plays the realm
# compiled into the build, on the shipped map and entities of this checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${DUSKMOOR_BUILD:-$root/build}"
data="$build/local-servers"
account_port="${DUSKMOOR_ACCOUNT_PORT:-8080}"
world_port="${DUSKMOOR_WORLD_PORT:-7172}"
dev_account="${DUSKMOOR_DEV_ACCOUNT:-teste}"
dev_password="${DUSKMOOR_DEV_PASSWORD:-teste123}"

bash "$root/tools/bootstrap.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target account_server world_server client

mkdir -p "$data"
db="$data/duskmoor.db"
account="$build/server/account/account_server"
world="$build/server/world/world_server"
if [ ! -f "$db" ]; then
  "$account" --db "$db" create-account "$dev_account" "$dev_password"
  "$account" --db "$db" create-character "$dev_account" Aventureira Duskmoor
fi

world_args=(--db "$db" --name Duskmoor --port "$world_port" --project "$root")

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait || true
}
trap stop EXIT INT TERM

"$world" "${world_args[@]}" &
pids+=($!)
"$account" --db "$db" --port "$account_port" &
pids+=($!)

sleep 1
for pid in "${pids[@]}"; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "local.sh: um dos servidores não iniciou (veja as mensagens acima)" >&2
    exit 1
  fi
done
echo
echo "Servidores locais no ar. Em outro terminal:"
echo "  $build/client/client --login-url http://127.0.0.1:$account_port"
echo "Conta de desenvolvimento: $dev_account (senha em DUSKMOOR_DEV_PASSWORD, padrão teste123). Ctrl-C encerra os servidores."
wait
