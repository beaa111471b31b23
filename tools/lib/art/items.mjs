// Inventory and loot icons (16 × 16): weapons, armour, jewels, potions,
// gems, crystals, coins and the sack that is tinted by rarity.
import { Canvas, mix, shade, withAlpha } from "../canvas.mjs";
import { RAMPS, tone, INK } from "../palette.mjs";

const S = 16;
const fin = (c) => c.outline(INK);

function blade(c, x0, y0, x1, y1, metal) {
  c.line(x0, y0, x1, y1, metal[4]);
  c.line(x0 + 1, y0, x1 + 1, y1, metal[2]);
}

function weapon(kind) {
  const c = new Canvas(S, S);
  const m = RAMPS.silver, w = RAMPS.wood, g = RAMPS.gold;
  switch (kind) {
    case "dagger": blade(c, 9, 3, 5, 9, m); c.line(3, 9, 7, 11, g[2]); c.line(4, 11, 2, 13, w[3]); break;
    case "short_sword": blade(c, 12, 2, 5, 9, m); c.line(3, 8, 7, 12, g[3]); c.line(4, 11, 2, 13, w[2]); break;
    case "sword": blade(c, 13, 1, 4, 10, m); c.line(2, 8, 6, 12, g[3]); c.line(3, 12, 1, 14, w[2]); c.put(1, 15, g[3]); break;
    case "hand_axe": c.line(4, 13, 10, 3, w[3]); c.line(5, 13, 11, 3, w[1]); c.ellipse(11, 5, 3, 3.5, m[3]); c.line(12, 2, 14, 7, m[4]); break;
    case "war_hammer": c.line(3, 14, 10, 4, w[3]); c.line(4, 14, 11, 4, w[1]); c.rect(7, 1, 7, 5, m[2]); c.hline(7, 13, 1, m[4]); c.vline(13, 1, 5, m[1]); break;
    case "club": c.line(3, 14, 10, 5, w[3]); c.line(4, 14, 11, 5, w[2]); c.ellipse(11, 4, 3, 3, w[3]); c.put(10, 3, w[5]); c.put(12, 6, w[1]); break;
    case "mace": c.line(3, 14, 9, 6, w[2]); c.ellipse(11, 4, 3, 3, m[3]); for (const [x, y] of [[11, 0], [14, 4], [11, 8], [7, 4]]) c.put(x, y, m[4]); c.put(10, 3, m[4]); break;
    case "quarterstaff": c.line(2, 14, 13, 1, w[3]); c.line(3, 14, 14, 1, w[1]); c.put(13, 1, g[3]); c.put(2, 14, g[3]); break;
    case "bow": for (let y = 2; y < 14; y++) c.put(5 + Math.round(Math.sin(((y - 2) / 12) * Math.PI) * 5), y, w[3]); c.vline(5, 2, 13, "#d8d0c0"); break;
    case "staff": c.line(3, 15, 10, 4, w[2]); c.ellipse(11, 3, 2.5, 2.5, RAMPS.purple[4]); c.put(11, 2, "#ffffff"); break;
    case "wand": c.line(4, 13, 11, 4, w[4]); c.put(12, 3, tone("ice", 4)); c.put(11, 2, "#ffffff"); break;
  }
  return fin(c);
}

function shield(kind) {
  const c = new Canvas(S, S);
  const r = kind === "wood" ? RAMPS.wood : RAMPS.iron;
  for (let y = 2; y < 15; y++) {
    const half = y < 9 ? 6 : Math.max(0, 6 - (y - 8) * 1.1);
    for (let x = Math.round(8 - half); x < Math.round(8 + half); x++) c.put(x, y, r[x < 8 ? 3 : 2]);
  }
  if (kind === "wood") { c.vline(7, 2, 14, r[1]); c.hline(2, 13, 6, tone("iron", 3)); c.put(7, 8, tone("iron", 4)); }
  else { c.rect(6, 5, 4, 5, tone("red", 3)); c.hline(2, 13, 2, r[4]); }
  return fin(c);
}

function armour(part, metal) {
  const c = new Canvas(S, S);
  const r = metal ? RAMPS.iron : RAMPS.brown;
  const hi = r[4], mid = r[3], lo = r[1];
  switch (part) {
    case "helm":
      c.ellipse(8, 8, 5.5, 5.5, mid); c.rect(2, 9, 12, 4, mid); c.rect(3, 6, 3, 2, hi);
      if (metal) { c.rect(5, 9, 6, 2, INK); c.vline(8, 8, 12, mid); } else c.hline(2, 13, 12, lo);
      break;
    case "chest":
      c.rect(3, 3, 10, 11, mid); c.rect(1, 3, 3, 5, mid); c.rect(12, 3, 3, 5, mid);
      c.rect(6, 3, 4, 2, INK); c.vline(8, 5, 13, lo); c.hline(3, 12, 9, lo); c.rect(4, 4, 2, 4, hi);
      break;
    case "pant":
      c.rect(4, 2, 8, 3, mid); c.rect(4, 5, 3, 10, mid); c.rect(9, 5, 3, 10, mid); c.vline(5, 5, 14, hi); c.hline(4, 11, 3, lo);
      break;
    case "boot":
      c.rect(4, 3, 5, 9, mid); c.rect(4, 11, 9, 3, mid); c.vline(5, 3, 11, hi); c.hline(4, 12, 13, lo); c.hline(4, 8, 4, lo);
      break;
    case "glove":
      c.rect(4, 5, 7, 8, mid); for (let i = 0; i < 4; i++) c.rect(4 + i * 2, 2, 1, 4, mid); c.rect(11, 6, 2, 3, mid); c.hline(4, 10, 11, lo); c.vline(5, 5, 10, hi);
      break;
  }
  return fin(c);
}

function jewel(kind, metal) {
  const c = new Canvas(S, S);
  const m = metal === "gold" ? RAMPS.gold : RAMPS.silver;
  if (kind === "ring") {
    c.ellipse(8, 10, 4.5, 4.5, m[3]); c.ellipse(8, 10, 2.6, 2.6, [0, 0, 0, 0]);
    for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) { const d = Math.hypot(x + 0.5 - 8, y + 0.5 - 10); if (d < 2.6) c.clear(x, y); }
    c.rect(7, 4, 3, 3, metal === "gold" ? tone("red", 4) : tone("ice", 3)); c.put(7, 4, "#ffffff");
  } else {
    for (let i = 0; i <= 10; i++) { const a = Math.PI * (i / 10); c.put(Math.round(8 + Math.cos(a) * 5), Math.round(3 + Math.sin(a) * 5), m[3]); }
    c.ellipse(8, 11, 2.5, 3, metal === "gold" ? tone("red", 3) : tone("blue", 4)); c.put(7, 10, "#ffffff"); c.rect(7, 8, 2, 1, m[4]);
  }
  return fin(c);
}

function potion(color) {
  const c = new Canvas(S, S);
  const r = RAMPS[color];
  c.rect(6, 2, 4, 2, tone("wood", 3));
  c.rect(7, 4, 2, 2, withAlpha("#c8dce8", 200));
  c.ellipse(8, 10.5, 4.8, 4.5, withAlpha("#c8dce8", 200));
  c.ellipse(8, 11, 4, 3.6, r[3]);
  c.hline(5, 11, 9, r[4]);
  c.put(6, 9, "#ffffff"); c.put(6, 10, withAlpha("#ffffff", 180));
  return fin(c);
}

function gem(color) {
  const c = new Canvas(S, S);
  const r = RAMPS[color];
  const rows = ["...4444...", "..455443..", ".45554433.", "4555443332", ".3444333 2", "..33332 2.", "...3322...", "....22....", ".....2...."];
  rows.forEach((row, y) => [...row].forEach((ch, x) => { if (ch >= "0" && ch <= "9") c.put(x + 3, y + 4, r[Math.min(r.length - 1, +ch - 1)]); }));
  c.put(6, 5, "#ffffff");
  return fin(c);
}

function crystal(full) {
  const c = new Canvas(S, S);
  const r = full ? RAMPS.ice : RAMPS.grey;
  for (let y = 1; y < 15; y++) {
    const half = y < 5 ? (y - 1) * 0.9 : y > 11 ? (15 - y) * 1.1 : 3.6;
    for (let x = Math.round(8 - half); x <= Math.round(7 + half); x++) c.put(x, y, r[x < 8 ? 3 : 2]);
  }
  c.vline(8, 2, 13, r[4]);
  if (full) { c.put(7, 4, "#ffffff"); c.put(6, 7, r[4]); }
  else for (let y = 4; y < 12; y++) c.put(8, y, r[0]);
  return fin(c);
}

function coins(metal) {
  const c = new Canvas(S, S);
  const r = metal === "gold" ? RAMPS.gold : metal === "silver" ? RAMPS.silver : RAMPS.orange;
  for (const [x, y] of [[5, 11], [10, 11], [8, 8], [6, 6], [10, 5]]) {
    c.ellipse(x + 0.5, y, 3, 1.8, r[1]); c.ellipse(x + 0.5, y - 0.6, 3, 1.8, r[3]); c.put(x, y - 1, r[4]);
  }
  return fin(c);
}

function sackTint() {
  const c = new Canvas(S, S);
  c.ellipse(8, 10, 5.5, 4.8, "#c8c8c8"); c.ellipse(7, 9, 3.5, 3, "#e6e6e6"); c.rect(6, 3, 4, 3, "#b0b0b0");
  c.hline(5, 10, 5, "#808080"); c.put(6, 2, "#d0d0d0"); c.put(9, 2, "#d0d0d0"); c.hline(5, 11, 14, "#8a8a8a");
  return fin(c);
}

function misc(kind) {
  const c = new Canvas(S, S);
  switch (kind) {
    case "rope": for (let i = 0; i < 3; i++) c.ellipse(8, 8 + i * 0.5, 5 - i, 4 - i, i % 2 ? tone("sand", 2) : tone("sand", 3)); c.ellipse(8, 8, 1.5, 1, [0, 0, 0, 0]); c.line(11, 10, 14, 14, tone("sand", 3)); break;
    case "bolt": c.line(10, 1, 5, 8, tone("yellow", 4)); c.line(5, 8, 10, 8, tone("yellow", 4)); c.line(10, 8, 5, 15, tone("yellow", 4)); c.line(11, 1, 6, 8, tone("yellow", 3)); break;
    case "key": c.ellipse(5, 6, 3, 3, tone("gold", 3)); c.ellipse(5, 6, 1.2, 1.2, INK); c.line(7, 8, 13, 14, tone("gold", 3)); c.put(11, 13, tone("gold", 3)); c.put(12, 11, tone("gold", 3)); break;
    case "scroll": c.rect(3, 4, 10, 8, tone("bone", 4)); c.rect(2, 3, 2, 10, tone("bone", 2)); c.rect(12, 3, 2, 10, tone("bone", 2)); for (let y = 6; y < 11; y += 2) c.hline(5, 10, y, tone("brown", 2)); break;
    case "book": c.rect(3, 3, 10, 11, tone("red", 2)); c.rect(4, 4, 8, 9, tone("red", 3)); c.vline(4, 3, 13, tone("red", 1)); c.rect(6, 6, 4, 2, tone("gold", 3)); c.hline(4, 12, 13, tone("bone", 4)); break;
    case "bone": c.line(3, 12, 12, 3, tone("bone", 4)); for (const [x, y] of [[2, 12], [3, 13], [12, 2], [13, 3]]) c.put(x, y, tone("bone", 4)); break;
    case "meat": c.ellipse(9, 8, 4.5, 3.5, tone("red", 3)); c.ellipse(9, 8, 2.5, 1.8, tone("red", 4)); c.line(3, 13, 6, 10, tone("bone", 4)); break;
    case "bread": c.ellipse(8, 9, 6, 4, tone("orange", 3)); c.hline(4, 12, 7, tone("orange", 4)); for (const x of [5, 8, 11]) c.put(x, 8, tone("orange", 1)); break;
    case "apple": c.ellipse(8, 9.5, 4.5, 4.5, tone("red", 3)); c.put(6, 8, tone("red", 4)); c.vline(8, 3, 5, tone("wood", 2)); c.put(9, 4, tone("grass", 4)); break;
    case "torch": c.line(5, 14, 9, 6, tone("wood", 3)); c.ellipse(10, 4, 2.5, 3, tone("lava", 4)); c.put(10, 4, tone("lava", 6)); break;
    case "arrow": c.line(2, 14, 13, 3, tone("wood", 4)); c.put(13, 2, tone("silver", 4)); c.put(14, 3, tone("silver", 4)); c.put(12, 2, tone("silver", 3)); c.put(2, 12, "#d8d0c0"); c.put(4, 14, "#d8d0c0"); break;
    case "fang": c.line(5, 3, 11, 13, tone("bone", 4)); c.line(6, 3, 12, 12, tone("bone", 3)); c.rect(3, 2, 5, 3, tone("red", 2)); c.put(11, 14, tone("bone", 2)); break;
    case "skull": c.ellipse(8, 7, 5, 4.5, tone("bone", 4)); c.rect(5, 10, 6, 3, tone("bone", 3)); c.rect(5, 6, 2, 2, INK); c.rect(9, 6, 2, 2, INK); c.put(8, 9, INK); break;
    case "heart": for (const [x, y] of [[5, 6], [10, 6]]) c.ellipse(x + 0.5, y, 3, 3, tone("red", 3)); for (let y = 6; y < 14; y++) c.hline(3 + (y - 6), 12 - (y - 6), y, tone("red", 3)); c.put(5, 5, tone("red", 4)); break;
    case "ore": c.ellipse(8, 9, 5, 4, tone("stone", 3)); for (const [x, y] of [[6, 8], [9, 10], [10, 7]]) c.put(x, y, tone("gold", 4)); break;
    case "feather": c.line(4, 13, 12, 3, tone("bone", 2)); for (let i = 0; i < 7; i++) { c.put(6 + i, 9 - i, "#e8e8f0"); c.put(7 + i, 10 - i, "#c8c8d8"); } break;
  }
  return fin(c);
}

/** Every item icon by art name. */
export function itemArt() {
  const out = {};
  for (const k of ["dagger", "short_sword", "sword", "hand_axe", "war_hammer", "club", "mace", "quarterstaff", "bow", "staff", "wand"]) out[`td_items_weapon_${k}`] = weapon(k);
  out.td_items_shield_wood = shield("wood");
  out.td_items_shield_steel = shield("steel");
  for (const p of ["helm", "chest", "pant", "boot", "glove"]) {
    out[`td_items_leather_${p}`] = armour(p, false);
    out[`td_items_steel_${p}`] = armour(p, true);
  }
  for (const m of ["silver", "gold"]) { out[`td_items_amulet_${m}`] = jewel("amulet", m); out[`td_items_ring_${m}`] = jewel("ring", m); }
  for (const p of ["red", "blue", "green", "purple", "yellow"]) out[`td_items_potion_${p}`] = potion(p);
  const gems = { sapphire: "blue", amethyst: "purple", jade: "green", garnet: "orange", ruby: "red", topaz: "yellow", emerald: "acid" };
  for (const [g, r] of Object.entries(gems)) out[`td_items_gem_${g}`] = gem(r);
  out.td_items_crystal_full = crystal(true);
  out.td_items_crystal_empty = crystal(false);
  for (const m of ["gold", "silver", "copper"]) out[`td_items_coins_${m}`] = coins(m);
  out.td_items_sack_tint = sackTint();
  for (const k of ["rope", "bolt", "key", "scroll", "book", "bone", "meat", "bread", "apple", "torch", "arrow", "fang", "skull", "heart", "ore", "feather"]) out[`td_items_${k}`] = misc(k);
  return out;
}
