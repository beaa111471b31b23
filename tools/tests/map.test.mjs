// The shipped world: a valid document whose every key exists, and the places
// the game promises (towns, stairs, holes with ropes, a trapdoor, a drain,
// teleports, the rat king's chamber) are where they work.
import test from "node:test";
import assert from "node:assert/strict";
import { loadAll } from "./helpers.mjs";
import { checkMap, floorChangeOf } from "../lib/mapcheck.mjs";
import * as Q from "./names.mjs";

const { map, catalog } = loadAll();
const tiles = new Map();
for (const f of map.floors) for (const t of f.tiles) tiles.set(`${t.x},${t.y},${f.z}`, { ...t, z: f.z });
const items = [];
for (const t of tiles.values()) for (const it of t.items || []) items.push({ t, it: typeof it === "string" ? { id: it } : it });

test("document shape and every key it uses exists", () => {
  assert.equal(map.format, "duskmoor.map");
  assert.equal(map.version, 2);
  assert.deepEqual(checkMap(map, catalog), []);
  const surface = map.floors.find((f) => f.z === 7).tiles;
  const xs = surface.map((t) => t.x), ys = surface.map((t) => t.y);
  assert.ok(Math.max(...xs) - Math.min(...xs) + 1 >= 120 && Math.max(...ys) - Math.min(...ys) + 1 >= 120, "superfície pequena");
  assert.ok(map.floors.some((f) => f.z === 6) && map.floors.some((f) => f.z === 8) && map.floors.some((f) => f.z === 9));
});

test("checkMap catches what the loader refuses", () => {
  const bad = JSON.parse(JSON.stringify(map));
  const f = bad.floors.find((x) => x.z === 7);
  f.tiles[0].ground = "nada";
  f.tiles[1].items = [{ wall: "papel" }];
  bad.spawns.push({ ...bad.spawns[0] });
  bad.spawns.push({ x: 0, y: 0, z: 7, kind: "dragao", radius: 1, respawnSeconds: 1 });
  const p = checkMap(bad, catalog).join("\n");
  for (const s of ['chão "nada"', 'parede "papel"', "posição de criatura duplicada", 'criatura "dragao"']) assert.ok(p.includes(s), s);
});

test("two valid towns with temple, portal and radius", () => {
  const temples = items.filter(({ it }) => it.id === "city-temple");
  const portals = items.filter(({ it }) => it.id === "city-portal");
  assert.equal(temples.length, 2);
  for (const { t, it } of temples) {
    assert.ok(it.city && it.radius >= 4 && it.radius <= 128);
    const p = portals.find((x) => x.it.city === it.city);
    assert.ok(p, it.city);
    assert.ok(Math.max(Math.abs(p.t.x - t.x), Math.abs(p.t.y - t.y)) <= it.radius && Math.abs(p.t.z - t.z) <= 2, `${it.city}: portal longe`);
  }
  const start = map.start;
  assert.ok(temples.some(({ t }) => Math.max(Math.abs(t.x - start.x), Math.abs(t.y - start.y)) <= 3 && t.z === start.z), "início junto ao templo");
});

test("floor changes of every kind, each with a way back", () => {
  const grounds = [...tiles.values()].map((t) => t.ground);
  for (const g of ["stairs-up", "stairs-down", "pack-floor-dirt-hole", "pack-trapdoor-closed", "pack-floor-cobble-drain"]) assert.ok(grounds.includes(g), g);
  for (const id of ["pack-full-item-rope", "ladder", "teleport", "sign", "pack-door-wood-h", "pack-door-wood-v"]) assert.ok(items.some(({ it }) => it.id === id), id);
  // every way down lands next to a way up on the floor below
  for (const t of tiles.values()) {
    const fc = t.ground && floorChangeOf(catalog, t.ground);
    if (!fc || fc.action !== "down") continue;
    const below = t.z + 1;
    let back = false;
    for (let dy = -2; dy <= 2; dy++) for (let dx = -2; dx <= 2; dx++) {
      const b = tiles.get(`${t.x + dx},${t.y + dy},${below}`);
      if (!b) continue;
      const up = b.ground && floorChangeOf(catalog, b.ground);
      if ((up && up.action === "up") || (b.items || []).some((i) => ["ladder", "pack-full-item-rope"].includes(i.id || i))) back = true;
    }
    assert.ok(back, `sem volta de (${t.x},${t.y},${t.z})`);
  }
  for (const { it } of items.filter(({ it }) => it.id === "sign")) assert.ok(typeof it.text === "string" && it.text.length > 0);
});

test("spawns: every kind of the rules and of the catalog, with sensible radii and times", () => {
  const kinds = new Set(map.spawns.map((s) => s.kind));
  for (const k of Object.keys(catalog.creatures)) assert.ok(kinds.has(k), `sem spawn de ${k}`);
  for (const s of map.spawns) {
    assert.ok(Number.isInteger(s.radius) && s.radius >= 0 && s.radius <= 10, `${s.kind}: raio ${s.radius}`);
    assert.ok(Number.isInteger(s.respawnSeconds) && s.respawnSeconds >= 30 && s.respawnSeconds <= 3600, `${s.kind}: ${s.respawnSeconds}s`);
  }
  for (const k of Q.RULE_KINDS) assert.ok(kinds.has(k), k);
});

test("the rat king's chamber has floor for its plates and its summons", () => {
  const king = map.spawns.filter((s) => s.kind === "rat_king");
  assert.equal(king.length, 1);
  const { x, y, z } = king[0];
  const open = (px, py) => { const t = tiles.get(`${px},${py},${z}`); return t && t.ground && !["water", "lava", "acid", "murky-water"].includes(t.ground) && !(t.items || []).some((i) => i.wall !== undefined); };
  for (const dx of [-4, 4]) assert.ok(open(x + dx, y), `placa em ${dx}`);
  let free = 0;
  for (let dy = -3; dy <= 3; dy++) for (let dx = -3; dx <= 3; dx++) if (open(x + dx, y + dy)) free++;
  assert.ok(free >= 40, `pouco espaço para as invocações: ${free}`);
  // the quest of the chamber points at a tile that carries its action number
  for (const q of map.quests) assert.ok(items.some(({ t, it }) => it.actionId === q.actionId && t.z === q.z), q.id);
  // the chamber is reached from the surface by the drain
  assert.ok([...tiles.values()].some((t) => t.ground === "pack-floor-cobble-drain" && t.z === z - 1));
});
