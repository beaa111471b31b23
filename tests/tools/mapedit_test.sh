#!/usr/bin/env bash
# mapedit as a map author meets it: a script builds a small map that the
# world accepts, mapc compiles it to the same twin, and loading it again as a
# live world finds a walkable start and stairs that lead down. A script the
# world refuses writes nothing.
set -u
mapedit="$1"
mapc="$2"
fixtures="$(dirname "$0")/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FALHOU: $*"
  failures=$((failures + 1))
}

expect_line() {
  grep -qxF -- "$2" "$1" || fail "linha esperada em $1: $2"
}

# A small map: room, door, stairs down to a second room, start, a rat.
if ! "$mapedit" novo "$work/map.json" "$fixtures/small_map_ops.json" --smap "$work/map.smap" >"$work/out.txt" 2>"$work/err.txt"; then
  fail "script do mapa pequeno: $(cat "$work/err.txt")"
fi
expect_line "$work/out.txt" 'topo de (3,6,7): item "pack-door-wood-h"'
expect_line "$work/out.txt" 'mapa "teste-pequeno": 84 tiles em 2 andares (z 7, 8)'
expect_line "$work/out.txt" 'criaturas: 1 (rat)'

# mapc compiles the written document to the very twin mapedit wrote.
"$mapc" compile "$work/map.json" "$work/mapc.smap" || fail "mapc compile"
cmp -s "$work/map.smap" "$work/mapc.smap" || fail "o .smap do mapedit difere do compilado pelo mapc"

# Loaded again (from the compiled twin) as a live world, with no operations.
for input in "$work/map.json" "$work/map.smap"; do
  if ! "$mapedit" "$input" "$work/again.json" </dev/null >"$work/live.txt" 2>"$work/err.txt"; then
    fail "recarregar $input: $(cat "$work/err.txt")"
  fi
  expect_line "$work/live.txt" 'início (2,2,7): caminhável'
  expect_line "$work/live.txt" 'passagem "stairs-down" em (3,3,7) → (4,3,8)'
  cmp -s "$work/map.json" "$work/again.json" || fail "recarregar $input mudou o documento"
done

# The same script and seed give the same document; the variant draws follow the seed.
"$mapedit" novo "$work/same.json" "$fixtures/small_map_ops.json" >/dev/null 2>&1 || fail "segunda execução"
cmp -s "$work/map.json" "$work/same.json" || fail "mesmo script e semente, documentos diferentes"
"$mapedit" novo "$work/seed7.json" --seed 7 <"$fixtures/small_map_ops.json" >/dev/null 2>&1 || fail "semente 7 pela entrada padrão"
cmp -s "$work/map.json" "$work/seed7.json" && fail "outra semente deveria sortear outras variantes"

# Refused documents and operations: status 1, the first message, nothing written.
check_refusal() {
  local expected="$1"; shift
  local err status
  err=$("$mapedit" "$@" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 1 ] || [ "$err" != "$expected" ]; then
    fail "mapedit $*: status $status, stderr '$err' (esperado 1, '$expected')"
  fi
}
check_refusal 'mapedit: spawn[0]: criatura "dragao_azul" não existe no catálogo' \
  novo "$work/dragon.json" "$fixtures/dragon_spawn_ops.jsonl" --smap "$work/dragon.smap"
[ -e "$work/dragon.json" ] || [ -e "$work/dragon.smap" ] && fail "um mapa recusado foi gravado"
echo '{"op": "paint", "x": 1.5, "y": 0, "z": 7, "type": "ground", "key": "grass"}' >"$work/float.json"
check_refusal 'mapedit: operação 1 "paint": Posição inválida' novo "$work/float.json.out" "$work/float.json"
echo '{"op": "voar"}' >"$work/unknown.json"
check_refusal 'mapedit: operação 1 "voar": operação desconhecida' novo "$work/x.json" "$work/unknown.json"
[ -e "$work/float.json.out" ] || [ -e "$work/x.json" ] && fail "uma operação recusada gravou o mapa"

"$mapedit" novo >/dev/null 2>&1
[ $? -eq 2 ] || fail "uso incorreto deveria sair com 2"
"$mapedit" novo "$work/y.json" --seed -1 </dev/null >/dev/null 2>&1
[ $? -eq 2 ] || fail "semente negativa deveria sair com 2"

exit $((failures > 0))
