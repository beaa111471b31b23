#!/usr/bin/env bash
# itemlab as a tool user meets it: a session kept in a file continues across
# runs exactly as one uninterrupted run would, the same requests give the
# same answers, and refusals say why and end with status 1.
set -u
itemlab="$1"
fixtures="$(dirname "$0")/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FALHOU: $*"
  failures=$((failures + 1))
}

# The same session in one run (requests on standard input) and over three
# runs through a state file.
printf '%s\n' '{"action":"create","base":"sword","rarity":"rare","count":2,"itemLevel":20}' \
  '{"action":"loot","species":"goblin","count":3}' '{"action":"craft","uid":4,"operation":"vigor"}' \
  '{"action":"loot","species":"rat","count":2}' | "$itemlab" --json >"$work/one.jsonl" || fail "execução única"
"$itemlab" --state "$work/s.json" create base=sword rarity=rare count=2 itemLevel=20 >/dev/null || fail "1ª execução"
[ -s "$work/s.json" ] || fail "o arquivo de sessão não foi gravado"
"$itemlab" --state "$work/s.json" loot species=goblin count=3 >/dev/null || fail "2ª execução"
"$itemlab" --state "$work/s.json" craft uid=4 operation=vigor >/dev/null || fail "3ª execução"
"$itemlab" --state "$work/s.json" --json loot species=rat count=2 >"$work/last.json" || fail "4ª execução"
node -e '
const fs = require("fs");
const lines = fs.readFileSync(process.argv[1], "utf8").trim().split("\n").map(JSON.parse);
const one = lines[lines.length - 1].state;
const many = JSON.parse(fs.readFileSync(process.argv[2], "utf8")).state;
const same = (k) => JSON.stringify(one[k]) === JSON.stringify(many[k]);
const bad = ["entries", "materials", "wallet", "seed", "rngSeed", "nextUid", "player", "selectedUid"].filter((k) => !same(k));
if (bad.length) { console.log("diferem: " + bad.join(", ")); process.exit(1); }
if (!(many.revision > one.revision)) { console.log("revisão " + many.revision + " não passa de " + one.revision); process.exit(1); }
' "$work/one.jsonl" "$work/last.json" || fail "a sessão em arquivo não continua a mesma sessão"

# The same request file gives the same raw answers twice (refusals included).
"$itemlab" --json <"$fixtures/itemlab_requests.jsonl" >"$work/a.jsonl"
status=$?
[ "$status" -eq 1 ] || fail "uma recusa no arquivo deveria dar status 1 (obtido $status)"
"$itemlab" --json <"$fixtures/itemlab_requests.jsonl" >"$work/b.jsonl"
cmp -s "$work/a.jsonl" "$work/b.jsonl" || fail "mesmas requisições, respostas diferentes"
[ "$(wc -l <"$work/a.jsonl")" -eq 7 ] || fail "esperadas 7 respostas"

# Readable answers.
out=$("$itemlab" create base=sword count=2)
grep -qxF 'aceito (create), revisão 1, semente 4' <<<"$out" || fail "linha de aceite: $out"
grep -qxF 'criados: uid 4, 5' <<<"$out" || fail "uids criados: $out"
grep -qF 'selecionado: Lâmina de estudo [Mágico], uid 1' <<<"$out" || fail "item selecionado: $out"
out=$("$itemlab" craft uid=1 operation=calamidade)
status=$?
[ "$status" -eq 1 ] && [ "$out" = 'recusado (craft): confirmation-required' ] || fail "recusa: status $status, '$out'"
out=$("$itemlab" character mode=experience amount=0)
[ "$out" = 'recusado (character): experience-limit — Use de 1 a 1.000.000 XP, sem ultrapassar o nível 100.' ] \
  || fail "mensagem da recusa: '$out'"

# A state file that is not a lab session is refused and left alone.
echo '{"version": 1, "state": {"seed": 1}}' >"$work/bad.json"
cp "$work/bad.json" "$work/bad.orig"
err=$("$itemlab" --state "$work/bad.json" snapshot 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] && [ "$err" = "itemlab: $work/bad.json: sessão recusada: schema — schema" ] || fail "estado inválido: status $status, '$err'"
cmp -s "$work/bad.json" "$work/bad.orig" || fail "o arquivo recusado foi alterado"
"$itemlab" --bogus >/dev/null 2>&1
[ $? -eq 2 ] || fail "opção desconhecida deveria sair com 2"
"$itemlab" create base >/dev/null 2>&1
[ $? -eq 1 ] || fail "argumento sem chave=valor deveria sair com 1"

exit $((failures > 0))
