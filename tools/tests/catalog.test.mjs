// The embedded assets document: its shape, its rules and that every name
// anybody quotes exists.
import test from "node:test";
import assert from "node:assert/strict";
import { loadAll, resolves } from "./helpers.mjs";
import * as Q from "./names.mjs";
import { BT } from "../lib/catalog.mjs";
import { tokensOf, labelFromId, labelFromSlice } from "../lib/labels.mjs";

const { index, assets, catalog, entities } = loadAll();

test("document members and buckets", () => {
  assert.deepEqual(Object.keys(assets).sort(), ["borderTables", "catalog", "order", "tokens"]);
  for (const b of ["grounds", "walls", "doodads", "creatures", "groundMigrations"]) assert.equal(typeof catalog[b], "object", b);
  assert.ok(Array.isArray(catalog.hidden));
  for (const b of ["grounds", "walls", "doodads", "creatures"]) assert.deepEqual(assets.order[b], Object.keys(catalog[b]), `ordem de ${b}`);
  for (const k of catalog.hidden) assert.ok(catalog.doodads[k] || catalog.grounds[k], `oculto sem entrada: ${k}`);
  for (const [k, kind] of Object.entries(catalog.groundMigrations)) {
    assert.ok(["transition", "state", "edge"].includes(kind), k);
    assert.ok(catalog.grounds[k], `peça sem chão: ${k}`);
  }
});

test("border table: one rule, every row the rules quote", () => {
  const t = assets.borderTables;
  assert.equal(t.length, 256);
  const unpack = (v) => { const out = []; while (v) { out.push(v % 256); v = Math.floor(v / 256); } return out; };
  const rows = [[0, []], [1, ["cnw"]], [2, ["n"]], [4, ["cne"]], [8, ["w"]], [16, ["e"]], [32, ["csw"]], [64, ["s"]], [128, ["cse"]],
    [11, ["dnw"]], [22, ["dne"]], [104, ["dsw"]], [208, ["dse"]], [255, ["s", "e", "n", "w"]]];
  for (const [mask, names] of rows) assert.deepEqual(unpack(t[mask]), names.map((n) => BT[n]), `máscara ${mask}`);
  // Beyond the quoted rows, the rule has no favourite side: mirroring the
  // neighbourhood mirrors its borders (compared as sets; the order is the
  // table's own).
  const name = Object.fromEntries(Object.entries(BT).map(([k, v]) => [v, k]));
  const mirrors = [
    { bits: [[1, 4], [8, 16], [32, 128]], names: { w: "e", cnw: "cne", csw: "cse", dnw: "dne", dsw: "dse" } },
    { bits: [[1, 32], [2, 64], [4, 128]], names: { n: "s", cnw: "csw", cne: "cse", dnw: "dsw", dne: "dse" } },
  ];
  const swapBits = (mask, pairs) => pairs.reduce((m, [a, b]) => {
    const hasA = (mask & a) !== 0, hasB = (mask & b) !== 0;
    return (m & ~(a | b)) | (hasA ? b : 0) | (hasB ? a : 0);
  }, mask);
  const swapName = (n, names) => names[n] ?? Object.keys(names).find((k) => names[k] === n) ?? n;
  const setOf = (list) => [...list].sort();
  for (let mask = 0; mask < 256; mask++) {
    const types = unpack(t[mask]);
    assert.ok(types.length <= 4 && types.every((x) => x >= 1 && x <= 12), `máscara ${mask}`);
    for (const { bits, names } of mirrors) {
      const mirrored = unpack(t[swapBits(mask, bits)]).map((x) => name[x]);
      assert.deepEqual(setOf(mirrored), setOf(types.map((x) => swapName(name[x], names))), `máscara ${mask} espelhada`);
    }
  }
});

test("every art name of the catalog resolves in the atlas index", () => {
  const missing = [];
  const need = (owner, name) => { if (typeof name === "string" && !resolves(index, name)) missing.push(`${owner}: ${name}`); };
  for (const [k, g] of Object.entries(catalog.grounds)) { g.items.forEach((a) => need(k, a)); need(k, g.appearance); need(k, g.appearanceOpen); (g.directions || []).forEach((a) => need(k, a)); }
  for (const [k, d] of Object.entries(catalog.doodads)) {
    for (const list of [d.items, d.directions, d.openDirections, d.itemsOpen]) (list || []).forEach((a) => need(k, a));
    need(k, d.appearance); need(k, d.appearanceOpen); need(k, d.rule && d.rule.appearanceOpen);
  }
  for (const [k, w] of Object.entries(catalog.walls)) { need(k, w.horizontal); need(k, w.vertical); w.variants.horizontal.forEach((a) => need(k, a)); w.variants.vertical.forEach((a) => need(k, a)); }
  for (const [k, c] of Object.entries(catalog.creatures)) assert.ok(index.outfits[c.outfit], `${k}: outfit ${c.outfit}`);
  assert.deepEqual(missing, []);
});

test("border blocks name edge pieces that exist and are drawable", () => {
  for (const [k, g] of Object.entries(catalog.grounds)) for (const b of g.borders || []) {
    assert.ok(typeof b.outer === "boolean" && typeof b.to === "string", k);
    assert.ok(b.to === "all" || b.to === "none" || Object.values(catalog.grounds).some((o) => o.brush === b.to), `${k}: borda para ${b.to}`);
    for (const [edge, piece] of Object.entries(b.edges)) {
      assert.ok(Object.values(BT).includes(BT[edge]), `${k}: borda ${edge}`);
      assert.ok(catalog.doodads[piece] && resolves(index, piece) || resolves(index, catalog.doodads[piece]?.appearance), `${k}: peça ${piece}`);
    }
  }
  // water's shore is a one-sided block on the water itself
  assert.deepEqual(catalog.grounds.water.borders, [{ outer: false, to: "all", edges: { n: "pack-auto-water-shore-n" } }]);
  assert.ok(catalog.grounds.roof.borders.some((b) => b.to === "none" && b.edges.s === "pack-auto-roof-eave-s"));
  assert.ok(catalog.grounds.roof.borders.some((b) => b.to === "all" && b.edges.s === "pack-auto-roof-eave-s"));
});

test("the keys the rules and views name exist", () => {
  for (const k of Q.DOODAD_RULE_KEYS) { assert.ok(catalog.doodads[k], k); assert.equal(catalog.doodads[k].rule, undefined, `${k}: a regra vem das regras escritas`); }
  for (const [k, base] of Object.entries(Q.TRANSITION_GROUND_BASE)) {
    assert.ok(catalog.grounds[k], k);
    assert.ok(catalog.grounds[base] && !catalog.groundMigrations[base], `${k} → ${base}`);
    assert.ok(catalog.groundMigrations[k], `${k}: peça`);
  }
  for (const k of Q.SEMANTIC_GROUNDS) { assert.ok(catalog.grounds[k], k); assert.ok(!catalog.grounds[k].brush.startsWith("pack-"), k); }
  for (const k of ["grass", "dirt", "sand", "gravel", "stone", "cobblestone", "cave", "snow"]) assert.ok(catalog.grounds[k].items.length > 1, `${k}: variações`);
  for (const k of ["water", "lava", "acid"]) { assert.equal(catalog.grounds[k].anim, true); assert.ok(index.items[catalog.grounds[k].appearance].phases > 1, k); }
  for (const k of Q.OTHER_KEYS) assert.ok(catalog.doodads[k], k);
  const door = catalog.doodads["pack-door-wood-h"];
  assert.ok(door.door && door.appearanceOpen && door.directions.length === 2 && door.openDirections.length === 2);
  assert.equal(catalog.doodads["pack-trapdoor-closed"].rule.stepOpen, true);
  assert.equal(catalog.doodads["pack-floor-cobble-drain"].rule.useOnly, true);
  assert.equal(catalog.doodads["pack-full-world-magic_b"].rule.action, "teleport");
  const stone = catalog.walls.stone;
  assert.ok(stone.horizontal && stone.vertical && stone.variants.horizontal.length > 1 && stone.variants.vertical.length > 1);
  for (const k of ["crypt", "sewer", "cave"]) assert.ok(catalog.walls[k], k);
});

test("creature kinds, their outfits and labels", () => {
  for (const k of [...Q.RULE_KINDS, ...Q.RED_KINDS, ...Q.GREEN_KINDS]) {
    const c = catalog.creatures[k];
    assert.ok(c, k);
    assert.equal(c.name, k);
    assert.ok(index.outfits[c.outfit], `${k}: ${c.outfit}`);
    assert.ok(typeof c.label === "string" && c.label.length > 0, k);
  }
  assert.ok(index.outfits.td_monsters_knight, "outfit do herói");
  const outfits = new Set(Object.values(catalog.creatures).map((c) => c.outfit));
  assert.equal(outfits.size, Object.keys(catalog.creatures).length, "cada espécie tem sua arte");
});

test("quoted art: effects, balls, portraits, blood, items and interface", () => {
  const need = (n) => assert.ok(resolves(index, n), n);
  Q.QUOTED_ART.forEach(need);
  Object.values(Q.BASE_SPRITES).forEach(need);
  for (const s of ["a", "b", "c", "d"]) need(`td_world_blood_${s}_tint`);
  for (const fam of Q.FX_FAMILIES) {
    need(`tiny_dungeon_fx_${fam}ball`);
    for (const d of Q.DIRECTIONS) assert.ok(index.items[`tiny_dungeon_fx_${fam}ball_${d}`].phases >= 1, `${fam}ball_${d}`);
    for (const part of ["impact", "burn", "spark"]) assert.ok(index.items[`tiny_dungeon_fx_${fam}${part}_1`].phases > 1, `${fam}${part}`);
  }
  for (const name of Q.FX_SINGLE) assert.ok(index.items[`tiny_dungeon_fx_${name}_1`].phases > 1, name);
  for (const cls of Q.PORTRAIT_CLASSES) for (let v = 1; v <= 5; v++) for (const s of ["m", "f"]) need(`td_portrait_${cls}_${v}${s}`);
});

test("tokens cover every art name and key, with the quoted words", () => {
  const t = assets.tokens;
  for (const p of ["td", "world", "items", "monsters", "portraits", "portrait", "interface", "fx", "tiny", "dungeon", "item"]) assert.equal(t[p], "", p);
  const quoted = { floor: "Chão", ground: "Chão", water: "Água", murky: "Água turva", pit: "Poço", grass: "grama", dirt: "terra", cobble: "calçamento", tile: "lajota", stone: "pedra", edge: "borda", hole: "buraco", font: "Fonte" };
  for (const [k, v] of Object.entries(quoted)) assert.equal(t[k], v, k);
  const names = [...Object.keys(index.sprites), ...Object.keys(index.items), ...Object.keys(index.outfits),
    ...Object.keys(catalog.grounds), ...Object.keys(catalog.doodads), ...Object.keys(catalog.walls), ...Object.keys(catalog.creatures)];
  const missing = new Set();
  // variant letters (a–d) and portrait codes (1m, 5f) are not words
  for (const n of names) for (const tok of tokensOf(n)) if (!/^[a-d]$/.test(tok) && !/^\d/.test(tok) && !(tok in t)) missing.add(tok);
  assert.deepEqual([...missing], []);
});

test("labels: the quoted examples and every entry labelled in Portuguese", () => {
  assert.equal(labelFromId("floor-grass"), "Chão de grama");
  assert.equal(labelFromId("door-stone-h"), "Porta de pedra (horizontal)");
  assert.equal(labelFromId("weapon"), "Arma");
  assert.equal(labelFromSlice("td_world_floor_grass_a.png"), "Chão de grama");
  assert.equal(labelFromSlice("pack-full-item-torch1"), "Tocha 1");
  for (const b of ["grounds", "walls", "doodads", "creatures"]) for (const [k, e] of Object.entries(catalog[b])) {
    assert.ok(typeof e.label === "string" && e.label.trim() && !e.label.includes("_") && !/^pack-/.test(e.label), `${b}.${k}: "${e.label}"`);
  }
});

test("entity document", () => {
  assert.equal(entities.format, "duskmoor.entities");
  assert.equal(entities.version, 1);
  const e = entities.entities;
  for (const k of ["ground:grass", "wall:stone", "item:torch-lit", "creature:rat"]) assert.ok(e[k], k);
  assert.equal(e["creature:rat_king"].label, "Rato Rei");
  assert.equal(e["creature:giant_spider"].label, "Aranha Gigante");
  for (const k of Object.keys(catalog.creatures)) assert.ok(e[`creature:${k}`]?.label, k);
  for (const [k, v] of Object.entries(e)) {
    const [type, name] = k.split(":");
    assert.ok(["ground", "wall", "item", "creature"].includes(type) && /^[a-z0-9][a-z0-9_-]{0,40}$/.test(name), k);
    const known = { ground: catalog.grounds, wall: catalog.walls, item: catalog.doodads, creature: catalog.creatures }[type];
    assert.ok(known[name], `${k}: não existe no catálogo`);
    assert.ok(Buffer.byteLength(v.label || "") <= 60 && Buffer.byteLength(v.description || "") <= 600, k);
  }
});

test("every art name the scripts quote resolves in the atlas index", async () => {
  const fs = await import("node:fs");
  const path = await import("node:path");
  const { root } = await import("./helpers.mjs");
  const names = new Set();
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.endsWith(".lua")) for (const m of fs.readFileSync(p, "utf8").matchAll(/["'](td_[a-z0-9_]+|tiny_dungeon_[a-z0-9_]+)["']/g)) names.add(m[1]);
    }
  };
  walk(path.join(root, "native/lua"));
  // names ending in "_" are prefixes the scripts complete themselves
  const missing = [...names].filter((n) => !n.endsWith("_") && !resolves(index, n)).sort();
  assert.deepEqual(missing, [], "arte citada pelos scripts e ausente do atlas: rode node tools/build-atlas.mjs ou acrescente a arte");
});
