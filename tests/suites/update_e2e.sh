#!/usr/bin/env bash
# End-to-end self-update (registered by update.cmake):
#   update_e2e.sh <release> <update_server> <update_check> <client> <key.pem> <work-folder> <platform>
# Release 1 (the client and two data files) is installed in a client folder;
# release 2 replaces the client by a launcher that notes how it was started
# and then runs the new client binary, changes one data file and adds one.
# The updater stages release 2 from the static server; the client, started
# once, installs it and relaunches into it with the same arguments.
set -euo pipefail
release=$1 server=$2 check=$3 client=$4 key=$5 work=$6 platform=$7

fail() { echo "FALHOU: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"/v1/bin "$work"/v1/data "$work"/v2/bin "$work"/v2/data "$work"/site "$work"/game
cp "$client" "$work/v1/bin/client"
printf 'versão 1\n' > "$work/v1/data/notes.txt"
printf 'igual\n' > "$work/v1/data/same.txt"
cp "$client" "$work/v2/bin/client-real"
cat > "$work/v2/bin/client" <<'LAUNCHER'
#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/../started.tmp"
echo $$ > "$dir/../started.pid"
mv "$dir/../started.tmp" "$dir/../started.txt"
exec "$dir/client-real" "$@"
LAUNCHER
chmod +x "$work/v2/bin/client"
printf 'versão 2\n' > "$work/v2/data/notes.txt"
printf 'igual\n' > "$work/v2/data/same.txt"
printf 'novo\n' > "$work/v2/data/new.txt"

published="$work/site/v1/client/$platform"
"$release" publicar "$work/v1" 1 "$key" "$work/site" --plataforma "$platform" > /dev/null
cp -R "$work/v1/." "$work/game/"
cp "$published/manifest.json" "$published/manifest.sig" "$work/game/"
"$release" publicar "$work/v2" 2 "$key" "$work/site" --plataforma "$platform" > /dev/null

"$server" "$work/site" > "$work/server.out" &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^porta ' "$work/server.out" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/^porta //p' "$work/server.out")
[ -n "$port" ] || fail "o servidor de atualização não abriu"
url="http://127.0.0.1:$port"

# The updater, as a session runs it: check, download, stage.
DUSKMOOR_UPDATE_URL="$url" "$check" "$work/game" "https://contas.invalid/" > "$work/check.out" 2> "$work/check.err" ||
  fail "a verificação não terminou pronta: $(cat "$work/check.out" "$work/check.err")"
grep -q '"state":"ready"' "$work/check.out" || fail "sem evento ready"
grep -q '"version":"2"' "$work/check.out" || fail "ready sem a versão 2"
[ -f "$work/game/.update/ready.json" ] || fail "sem registro ready.json"
[ "$(cat "$work/game/data/notes.txt")" = "versão 1" ] || fail "arquivo instalado mudou antes do reinício"

# The next start installs and relaunches, before any window.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=nenhum DUSKMOOR_UPDATE_URL="$url" \
  "$work/game/bin/client" "$work/game" --offline 2> "$work/client.err" || status=$?
[ "$status" -eq 0 ] || fail "o primeiro processo terminou com $status: $(cat "$work/client.err")"
for _ in $(seq 300); do [ -f "$work/game/started.txt" ] && break; sleep 0.1; done
[ -f "$work/game/started.txt" ] || fail "o cliente novo não foi aberto: $(cat "$work/client.err")"
[ "$(cat "$work/game/started.txt")" = "$(printf '%s\n' "$work/game" --offline)" ] ||
  fail "argumentos diferentes: $(cat "$work/game/started.txt")"
pid=$(cat "$work/game/started.pid")
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "o cliente relançado não terminou"; }

grep -q '"version": "2"' "$work/game/manifest.json" || fail "manifest.json instalado não é a versão 2"
cmp -s "$work/game/manifest.json" "$published/manifest.json" || fail "manifest.json difere do publicado"
# The ready record keeps the signature text trimmed.
[ "$(cat "$work/game/manifest.sig")" = "$(cat "$published/manifest.sig")" ] || fail "manifest.sig difere do publicado"
[ "$(cat "$work/game/data/notes.txt")" = "versão 2" ] || fail "data/notes.txt não foi atualizado"
[ "$(cat "$work/game/data/new.txt")" = "novo" ] || fail "data/new.txt não foi instalado"
[ "$(cat "$work/game/data/same.txt")" = "igual" ] || fail "data/same.txt mudou"
[ -x "$work/game/bin/client-real" ] || fail "bin/client-real não é executável"
cmp -s "$work/game/bin/client-real" "$client" || fail "bin/client-real difere do cliente publicado"
for leftover in staging ready ready.json manifest.json.new manifest.sig.new old; do
  [ ! -e "$work/game/.update/$leftover" ] || fail ".update/$leftover ficou para trás"
done
if grep -q 'atualização' "$work/client.err"; then fail "mensagem de atualização inesperada: $(cat "$work/client.err")"; fi
echo "atualização de ponta a ponta: ok"
