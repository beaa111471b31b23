// Walls (front face and top view), doors, and the floor-change pieces:
// stairs, holes, pits, drains, trapdoors and the stairs cut into walls.
import { Canvas, mix, shade, withAlpha } from "../canvas.mjs";
import { RAMPS, tone, INK } from "../palette.mjs";
import { createRng, hash2, tileNoise, hashString } from "../rng.mjs";
import { TEXTURES } from "./grounds.mjs";

const S = 16;

// Block faces: rows of stones with mortar; `rows` block height, `len` block length.
function blockFace(r, seed, { rows = 4, len = 8, mortar = 0, top = 4 } = {}) {
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    if (y < top) {
      // wall cap seen from above, lighter, with an edge line
      const i = y === top - 1 ? 1 : y === 0 ? r.length - 2 : r.length - 3 + (hash2(x, y, seed) > 0.8 ? 1 : 0);
      c.put(x, y, r[Math.max(0, Math.min(r.length - 1, i))]);
      continue;
    }
    const yy = y - top;
    const row = Math.floor(yy / rows), ly = yy % rows;
    const sx = (x + (row % 2) * Math.floor(len / 2) + Math.floor(hash2(row, 0, seed) * 3)) % S;
    const lx = sx % len;
    let i = 2 + (hash2(Math.floor(sx / len), row, seed) > 0.55 ? 1 : 0);
    if (hash2(x, y, seed + 3) > 0.86) i -= 1;
    if (ly === rows - 1 || lx === len - 1) i = mortar;
    else if (ly === 0) i += 1;
    c.put(x, y, r[Math.max(0, Math.min(r.length - 1, i))]);
  }
  // darker foot where the wall meets the floor
  for (let x = 0; x < S; x++) c.put(x, 15, shade(c.get(x, 15), 0.7));
  return c;
}

// The top of a wall running north–south: cap stones with dark sides.
function blockTop(r, seed, v) {
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const n = tileNoise(x, y, S, 4, seed + v);
    let i = r.length - 3 + (n > 0.6 ? 1 : 0);
    if (y % 8 === 7 && x > 1 && x < 14) i = 1;
    if (x === 0 || x === 15) i = 0;
    else if (x === 1) i = r.length - 2;
    else if (x === 14) i = 1;
    c.put(x, y, r[Math.max(0, Math.min(r.length - 1, i))]);
  }
  return c;
}

// A rock face: a lit lip on top, then boulders with vertical cracks and a
// dark foot, so a cave wall reads as mass and not as a pattern.
function roughFace(r, seed, v) {
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const n = tileNoise(x, y * 0.7, S, 4, seed + v) * 0.75 + hash2(x, y, seed + v) * 0.25;
    let i = 2 + Math.floor(n * 2.2);
    if (y < 3) i = y === 2 ? 1 : r.length - 1 - (hash2(x, 0, seed + v) > 0.7 ? 1 : 0);
    const crack = Math.abs(((x + Math.floor(tileNoise(0, y, S, 4, seed + 7 + v) * 4) + v * 5) % 7) - 3) < 0.5;
    if (y > 3 && crack && hash2(x, Math.floor(y / 4), seed) > 0.3) i = 1;
    if (y >= 14) i = Math.min(i, 1);
    c.put(x, y, r[Math.max(0, Math.min(r.length - 1, i))]);
  }
  return c;
}

function roughTop(r, seed, v) {
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const n = tileNoise(x, y, S, 4, seed + 90 + v);
    let i = 2 + Math.floor(n * 2.5);
    if (x === 0 || x === 15) i = 0;
    c.put(x, y, r[Math.max(0, Math.min(r.length - 1, i))]);
  }
  return c;
}

function logFace(v) {
  const r = RAMPS.wood;
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    if (y < 3) { c.put(x, y, y === 2 ? r[1] : r[4]); continue; }
    const ly = (y - 3) % 4;
    let i = ly === 0 ? 4 : ly === 3 ? 1 : 3;
    if (hash2(x, Math.floor((y - 3) / 4), v + 40) > 0.85 && ly === 1) i = 2;
    c.put(x, y, r[i]);
  }
  for (const x of [0, 15]) for (let y = 3; y < S; y++) c.put(x, y, r[1]);
  return c;
}

// The top of a log wall running north–south: the log ends seen from above.
function logTop(v) {
  const r = RAMPS.wood;
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    let i = x < 2 || x > 13 ? 1 : x === 2 || x === 7 || x === 8 ? 2 : 4;
    if (x === 0 || x === 15) i = 0;
    if ((y + v * 5) % 8 === 0 && x > 1 && x < 14) i = 1;
    if (hash2(x, y, 77 + v) > 0.9 && i === 4) i = 3;
    c.put(x, y, r[i]);
  }
  return c;
}

function hedgeFace(v) {
  const r = RAMPS.leaf;
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const n = tileNoise(x, y, S, 3, 300 + v) * 0.6 + hash2(x, y, 301 + v) * 0.4;
    let i = 1 + Math.floor(n * 4);
    if (y < 4) i += 1;
    if (y > 12) i -= 1;
    c.put(x, y, r[Math.max(0, Math.min(r.length - 1, i))]);
  }
  return c;
}

export const WALL_MATERIALS = ["stone", "cave", "crypt", "sewer", "brick", "wood", "marble", "hedge"];

/** Horizontal (front face) and vertical (top) art for each material, 3 variants. */
export function wallArt(material, v) {
  const seed = hashString("wall" + material);
  switch (material) {
    case "stone": return { h: blockFace(RAMPS.stone, seed + v, { rows: 4, len: 8, mortar: 0 }), v: blockTop(RAMPS.stone, seed, v) };
    case "cave": return { h: roughFace(RAMPS.cave, seed, v), v: roughTop(RAMPS.cave, seed, v) };
    case "crypt": {
      const h = blockFace(RAMPS.crypt, seed + v, { rows: 6, len: 8, mortar: 0 });
      if (v === 2) { // a skull niche
        h.rect(6, 7, 4, 5, tone("black", 0));
        h.rect(7, 8, 2, 2, tone("bone", 3)); h.put(7, 9, INK); h.put(8, 9, tone("bone", 2));
      }
      return { h, v: blockTop(RAMPS.crypt, seed, v) };
    }
    case "sewer": {
      const h = blockFace(RAMPS.sewer, seed + v, { rows: 3, len: 5, mortar: 0 });
      for (let x = 0; x < S; x++) if (hash2(x, v, seed) > 0.55) h.put(x, 4 + (x % 3), tone("green", 2));
      if (v === 1) for (let y = 6; y < 16; y++) h.put(9, y, withAlpha(tone("acid", 3), 160));
      return { h, v: blockTop(RAMPS.sewer, seed, v) };
    }
    case "brick": {
      const br = ["#2a1410", "#4e2318", "#6e3322", "#8a4630", "#a65c40", "#c07a5a"];
      return { h: blockFace(br, seed + v, { rows: 3, len: 6, mortar: 1, top: 3 }), v: blockTop(br, seed, v) };
    }
    case "wood": return { h: logFace(v), v: logTop(v) };
    case "marble": return { h: blockFace(RAMPS.marble, seed + v, { rows: 6, len: 16, mortar: 0 }), v: blockTop(RAMPS.marble, seed, v) };
    case "hedge": return { h: hedgeFace(v), v: hedgeFace(v + 5) };
  }
  throw new Error(material);
}

/** Door art: closed and open, in a horizontal wall (front) or a vertical run (top view). */
export function doorArt(kind, orient, open) {
  const frame = RAMPS.stone, wood = kind === "iron" ? RAMPS.iron : RAMPS.wood;
  const c = new Canvas(S, S);
  if (orient === "h") {
    c.rect(0, 0, 16, 16, frame[2]);
    c.rect(0, 0, 16, 3, frame[4]);
    c.hline(0, 15, 2, frame[1]);
    c.rect(2, 3, 12, 13, INK);
    if (!open) {
      c.rect(3, 4, 10, 12, wood[2]);
      for (let x = 3; x < 13; x += 3) c.vline(x, 4, 15, wood[1]);
      c.hline(3, 12, 4, wood[3]);
      if (kind === "iron") { for (let x = 4; x < 13; x += 3) c.vline(x, 5, 15, wood[4]); c.hline(3, 12, 9, wood[3]); }
      else { c.hline(3, 12, 7, tone("iron", 2)); c.hline(3, 12, 12, tone("iron", 2)); c.put(11, 10, tone("gold", 3)); }
    } else {
      c.rect(3, 4, 10, 12, "#07050a");
      c.rect(3, 4, 2, 12, wood[1]); c.vline(4, 4, 15, wood[3]);
      c.rect(5, 13, 8, 3, [30, 24, 20, 255]);
    }
  } else {
    c.rect(0, 0, 16, 16, [0, 0, 0, 0]);
    c.rect(0, 0, 16, 3, frame[3]); c.rect(0, 13, 16, 3, frame[3]);
    c.hline(0, 15, 2, frame[1]); c.hline(0, 15, 15, frame[1]);
    if (!open) {
      c.rect(6, 3, 4, 10, wood[2]); c.vline(6, 3, 12, wood[3]); c.vline(9, 3, 12, wood[1]);
      c.put(8, 8, kind === "iron" ? wood[4] : tone("gold", 3));
    } else {
      c.rect(3, 3, 10, 2, wood[2]); c.hline(3, 12, 3, wood[3]);
    }
  }
  return c;
}

// -------------------------------------------------- floor-change pieces

function stairsDown(base) {
  const c = base.clone();
  const r = RAMPS.stone;
  c.rect(2, 2, 12, 12, INK);
  for (let i = 0; i < 4; i++) {
    const y = 3 + i * 3;
    c.rect(3, y, 10 - i * 0, 2, shade(r[4], 1 - i * 0.22));
    c.hline(3, 12, y + 2, shade(r[1], 1 - i * 0.2));
  }
  c.rect(3, 12, 10, 2, "#05040a");
  return c;
}

function stairsUp(base) {
  const c = base.clone();
  const r = RAMPS.stone;
  for (let i = 0; i < 5; i++) {
    const y = 12 - i * 3, w = 12;
    c.rect(2, y, w, 3, r[5 - Math.min(4, i)]);
    c.hline(2, 13, y, r[6 - Math.min(5, i)]);
    c.hline(2, 13, y + 2, r[1]);
  }
  c.vline(1, 0, 15, r[1]); c.vline(14, 0, 15, r[1]);
  c.rect(0, 0, 1, 16, INK); c.rect(15, 0, 1, 16, INK);
  return c;
}

function hole(base, { rim = "dirt", deep = true } = {}) {
  const c = base.clone();
  c.ellipse(8, 8.5, 6, 5.2, tone(rim, 0));
  c.ellipse(8, 9, 5.2, 4.4, "#050307");
  if (deep) c.ellipse(8, 10, 3.5, 2.6, "#000000");
  for (let x = 3; x < 13; x++) if (hash2(x, 1, 3) > 0.5) c.put(x, 4, tone(rim, 4));
  return c;
}

function pit(base, edgeOnly, v) {
  const c = base.clone();
  if (!edgeOnly) {
    c.rect(1, 1, 14, 14, "#060408");
    c.rect(1, 1, 14, 3, tone("dirt", 1)); c.hline(1, 14, 4, tone("dirt", 0));
    return c;
  }
  // the rim of a large pit: dark to the south, earth face on top
  c.rect(0, 6 + v, 16, 10 - v, "#060408");
  for (let x = 0; x < 16; x++) { c.put(x, 5 + v, tone("dirt", 1)); c.put(x, 6 + v, tone("dirt", 0)); if (hash2(x, v, 9) > 0.6) c.put(x, 7 + v, tone("dirt", 1)); }
  return c;
}

function drain(base) {
  const c = base.clone();
  c.rect(3, 3, 10, 10, tone("iron", 0));
  c.rect(4, 4, 8, 8, "#040406");
  for (let x = 5; x < 12; x += 2) c.vline(x, 4, 11, tone("iron", 3));
  c.hline(4, 11, 4, tone("iron", 4));
  c.hline(3, 12, 12, tone("iron", 1));
  return c;
}

function trapdoor(base, open) {
  const c = base.clone();
  if (open) {
    c.rect(3, 3, 10, 10, "#040306");
    c.rect(3, 1, 10, 2, tone("wood", 4)); c.hline(3, 12, 3, tone("wood", 1));
    return c;
  }
  c.rect(3, 3, 10, 10, tone("wood", 1));
  c.rect(4, 4, 8, 8, tone("wood", 3));
  for (let x = 6; x < 12; x += 3) c.vline(x, 4, 11, tone("wood", 2));
  c.hline(4, 11, 6, tone("iron", 2)); c.hline(4, 11, 10, tone("iron", 2));
  c.put(8, 8, tone("iron", 4));
  return c;
}

// Stairs cut into a wall face: an opening going up or down.
function wallStair(material, up) {
  const { h } = wallArt(material, 0);
  const c = h.clone();
  c.rect(3, 4, 10, 12, INK);
  const r = RAMPS.stone;
  for (let i = 0; i < 4; i++) {
    const y = up ? 13 - i * 3 : 5 + i * 3;
    c.rect(4, y, 8, 2, up ? r[5 - i] : shade(r[4], 1 - i * 0.2));
  }
  return c;
}

/** All floor-change and ground-piece art, keyed by art name. */
export function transitionArt() {
  const stone = TEXTURES.stone(0), dirtA = TEXTURES.dirt(0), cobbleA = TEXTURES.cobble(0), woodA = TEXTURES.wood(0), cave = TEXTURES.cave(0);
  return {
    td_world_stairs_up: stairsUp(stone),
    td_world_stairs_down: stairsDown(stone),
    td_world_hole: hole(dirtA),
    td_world_floor_dirt_hole: hole(dirtA, { deep: false }),
    td_world_floor_dirt_hole_down: hole(dirtA),
    td_world_floor_pit: pit(dirtA, false, 0),
    td_world_floor_dirt_pit_edge: pit(dirtA, true, 0),
    td_world_floor_dirt_pit_edge_2: pit(dirtA, true, 3),
    td_world_floor_cobble_drain: drain(cobbleA),
    td_world_trapdoor_closed: trapdoor(woodA, false),
    td_world_trapdoor_open: trapdoor(woodA, true),
    td_world_wall_stone_stair_up: wallStair("stone", true),
    td_world_wall_stone_stair_down: wallStair("stone", false),
    td_world_wall_cave_stair_up: wallStair("cave", true),
    td_world_wall_cave_stair_down: wallStair("cave", false),
    td_world_wall_crypt_stair_up: wallStair("crypt", true),
    td_world_cave_stairs_down: stairsDown(cave),
    td_world_cave_stairs_up: stairsUp(cave),
  };
}
