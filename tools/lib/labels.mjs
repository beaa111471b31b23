// Portuguese labels from art names: the same rules the scripts apply to fill
// missing labels, so the tools can label the catalog they write.
import { TOKENS } from "./tokens.mjs";

const HEAD_TOKENS = new Set(["floor", "ground", "wall", "door", "gate"]);
const HEAD_WORDS = new Set(["Porta", "Chão", "Parede", "efeito", "effect"]);
const HEAD_PREFIXES = ["chão", "parede", "porta", "portão", "efeito", "peça"];
const MATERIALS = new Set(["aço", "couro", "ferro", "ouro", "prata", "cobre", "madeira", "pedra", "granito", "mármore"]);
const ORIENTATIONS = new Set(["h", "v", "n", "s", "e", "w", "ne", "nw", "se", "sw"]);
const DROPPED = new Set(["pack", "raw", "full"]);

export function translateToken(token) {
  const k = token.toLowerCase();
  return Object.prototype.hasOwnProperty.call(TOKENS, k) ? TOKENS[k] : token;
}

function capitalise(s) {
  return s.length ? s[0].toLocaleUpperCase("pt-BR") + s.slice(1) : s;
}

export function labelFromId(id) {
  id = String(id).trim();
  if (!id) return "";
  const tokens = id.split("-").filter(Boolean);
  const words = [], orient = [];
  let firstToken = null;
  for (const t of tokens) {
    if (DROPPED.has(t)) continue;
    let w = translateToken(t);
    if (w === t && !Object.prototype.hasOwnProperty.call(TOKENS, t.toLowerCase())) {
      const m = /^([a-zA-Z]+)(\d+)$/.exec(t);
      if (m && Object.prototype.hasOwnProperty.call(TOKENS, m[1].toLowerCase()) && TOKENS[m[1].toLowerCase()]) w = `${translateToken(m[1])} ${m[2]}`;
    }
    if (!w) continue;
    if (ORIENTATIONS.has(t.toLowerCase())) { orient.push(w); continue; }
    if (firstToken == null) firstToken = t;
    words.push(w);
  }
  let label;
  if (words.length === 0) label = id;
  else if (words.length === 1) label = words[0];
  else {
    const head = words[0];
    const isHead = HEAD_TOKENS.has(String(firstToken).toLowerCase()) || HEAD_WORDS.has(head) || HEAD_PREFIXES.some((p) => head.toLowerCase().startsWith(p));
    const last = words[words.length - 1];
    if (isHead) label = `${head} de ${words.slice(1).join(" ")}`;
    else if (MATERIALS.has(last)) label = `${words.slice(0, -1).join(" ")} de ${last}`;
    else label = words.join(" ");
  }
  label = capitalise(label);
  if (orient.length) label += ` (${orient.join(", ")})`;
  return label;
}

export function labelFromSlice(slice) {
  let s = String(slice).replace(/\.png$/i, "").replace(/^native\//, "").replace(/^pack-/, "");
  for (const g of ["world", "items", "monsters", "portraits", "portrait", "interface", "font"]) {
    if (s.startsWith(`td_${g}_`)) { s = s.slice(`td_${g}_`.length); break; }
  }
  for (const g of ["fx", "interface", "font", "web"]) {
    if (s.startsWith(`tiny_dungeon_${g}_`)) { s = `${g}-` + s.slice(`tiny_dungeon_${g}_`.length); break; }
  }
  s = s.replace(/_/g, "-");
  s = s.replace(/-opening$/, "").replace(/-diagonal$/, "").replace(/-[a-zA-Z]-\d+$/, "").replace(/-[a-zA-Z]$/, "").replace(/-\d+$/, "");
  return labelFromId(s);
}

/** Splits art names and keys into the tokens the dictionary must cover. */
export function tokensOf(name) {
  return String(name).toLowerCase().replace(/\.png$/, "").split(/[-_/#]+/).filter((t) => t && !/^\d+$/.test(t))
    .map((t) => t.replace(/\d+$/, "")).filter(Boolean);
}
