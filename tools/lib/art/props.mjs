// World objects that stand on the ground: plants, rocks, furniture, lights,
// markers, fields and blood. Objects get a dark outline and a soft contact
// shadow so they read against any ground.
import { Canvas, mix, shade, withAlpha } from "../canvas.mjs";
import { RAMPS, tone, INK } from "../palette.mjs";
import { createRng, hash2, hashString } from "../rng.mjs";

const S = 16;
const SHADOW = [6, 4, 10, 90];

function finish(c, { shadow = true, outline = true } = {}) {
  if (outline) c.outline(INK);
  if (shadow) {
    // a flat oval under the object's foot
    let minX = 99, maxX = -1, maxY = -1;
    for (let y = 0; y < c.h; y++) for (let x = 0; x < c.w; x++) if (c.alphaAt(x, y) > 0) { minX = Math.min(minX, x); maxX = Math.max(maxX, x); maxY = Math.max(maxY, y); }
    if (maxX >= 0) {
      const cx = (minX + maxX + 1) / 2, rx = Math.max(2, (maxX - minX + 1) / 2), cy = Math.min(c.h - 1.5, maxY + 0.5);
      const sh = new Canvas(c.w, c.h).ellipse(cx, cy, rx, 1.6, SHADOW);
      sh.draw(c, 0, 0);
      return sh;
    }
  }
  return c;
}

function blob(c, cx, cy, rx, ry, r, seed, light = 1) {
  for (let y = Math.floor(cy - ry - 1); y <= cy + ry + 1; y++) for (let x = Math.floor(cx - rx - 1); x <= cx + rx + 1; x++) {
    const nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
    const d = nx * nx + ny * ny + (hash2(x, y, seed) - 0.5) * 0.35;
    if (d > 1) continue;
    const lit = -nx * 0.5 - ny * 0.8 + (hash2(x, y, seed + 1) - 0.5) * 0.6;
    const i = Math.round((r.length - 1) * (0.35 + lit * 0.35 * light + (1 - d) * 0.15));
    c.put(x, y, r[Math.max(0, Math.min(r.length - 1, i))]);
  }
}

// ---------------------------------------------------------------- plants

export function tree(kind, v) {
  const seed = hashString(kind + v);
  const c = new Canvas(S, 32);
  const trunk = kind === "dead" ? RAMPS.brown : RAMPS.wood;
  c.rect(7, 22, 3, 9, trunk[2]); c.vline(7, 22, 30, trunk[3]); c.vline(9, 22, 30, trunk[1]);
  c.put(6, 30, trunk[1]); c.put(10, 30, trunk[1]);
  if (kind === "oak") {
    // a broad crown: shaded underside first, lit clumps on top
    blob(c, 8, 17, 7.6, 5.5, RAMPS.leaf.slice(0, 4), seed + 1, 0.4);
    blob(c, 8, 13, 7.4, 7, RAMPS.leaf, seed);
    blob(c, 4.5, 15, 3.6, 3.6, RAMPS.leaf, seed + 2, 0.8);
    blob(c, 11.5, 15.5, 3.6, 3.4, RAMPS.leaf, seed + 3, 0.7);
    blob(c, 7, 9, 4.2, 3.6, RAMPS.leaf, seed + 4, 1.4);
    blob(c, 10.5, 10.5, 3, 2.6, RAMPS.leaf, seed + 5, 1.3);
    if (v === 1) for (let i = 0; i < 4; i++) c.put(4 + ((i * 5 + 3) % 9), 10 + ((i * 7) % 9), "#c0302a");
  } else if (kind === "pine") {
    const r = RAMPS.pine;
    for (let layer = 0; layer < 4; layer++) {
      const top = 2 + layer * 5, w = 2 + layer * 1.6;
      for (let y = 0; y < 8; y++) {
        const half = Math.min(w, 0.6 + y * (w / 6));
        for (let x = Math.round(8 - half); x <= Math.round(7 + half); x++) {
          const lit = x < 8 ? 2 : 1;
          c.put(x, top + y, r[y > 5 ? 0 : lit + (hash2(x, y + layer * 8, seed) > 0.75 ? 1 : 0)]);
        }
      }
    }
    if (v === 1) for (let i = 0; i < 6; i++) c.put(4 + (i * 3) % 8, 4 + i * 4, tone("snow", 4));
  } else {
    // dead tree: bare branches
    const br = RAMPS.brown;
    c.rect(7, 12, 2, 12, br[2]);
    c.line(8, 14, 3, 8, br[2]); c.line(8, 12, 13, 6, br[2]); c.line(8, 18, 12, 14, br[1]); c.line(7, 10, 6, 4, br[3]);
    c.line(4, 9, 2, 7, br[1]); c.line(12, 7, 14, 4, br[1]);
  }
  return finish(c);
}

export function bush(v) {
  const c = new Canvas(S, S);
  blob(c, 8, 10, 6, 4.6, RAMPS.leaf, 70 + v);
  blob(c, 6, 8, 3.5, 3, RAMPS.leaf, 80 + v, 1.3);
  if (v === 1) for (const [x, y] of [[5, 8], [9, 10], [11, 8]]) c.put(x, y, "#d04a6a");
  return finish(c);
}

export function grassTuft(v) {
  const c = new Canvas(S, S);
  const r = RAMPS.grass;
  for (let i = 0; i < 7; i++) {
    const x = 4 + i + (v % 2), h = 3 + ((i * 7 + v) % 4);
    c.line(x, 13, x + (i % 3) - 1, 13 - h, r[2 + (i % 3)]);
  }
  return finish(c, { outline: false });
}

export function flowers(v) {
  const c = new Canvas(S, S);
  const cols = [["#e8d070", "#f8f0b0"], ["#c84a7a", "#f08ab0"], ["#6a8ae0", "#b0c8f8"]][v % 3];
  for (const [x, y] of [[4, 7], [9, 5], [11, 10], [6, 11], [8, 9]]) {
    c.vline(x, y + 1, y + 3, tone("grass", 2));
    c.put(x, y, cols[1]); c.put(x - 1, y, cols[0]); c.put(x + 1, y, cols[0]); c.put(x, y - 1, cols[0]);
  }
  return finish(c, { outline: false });
}

export function mushroom(v) {
  const c = new Canvas(S, S);
  const cap = v === 1 ? RAMPS.purple : RAMPS.red;
  for (const [x, y, s] of [[6, 10, 3], [10, 12, 2]]) {
    c.rect(x - 1, y, 2, s + 1, tone("bone", 3));
    c.ellipse(x, y, s + 0.6, s * 0.7 + 0.4, cap[3]);
    c.put(x - 1, y - 1, "#f0e0d0"); c.put(x + 1, y - Math.ceil(s * 0.5), "#f0e0d0");
  }
  return finish(c);
}

export function rocks(big, v) {
  const c = new Canvas(S, S);
  if (big) {
    blob(c, 8, 9, 6.5, 5.5, RAMPS.stone.slice(1), 90 + v);
    blob(c, 11, 11, 3.5, 3, RAMPS.stone.slice(1), 95 + v);
  } else {
    blob(c, 5, 11, 2.2, 1.6, RAMPS.gravel, 60 + v); blob(c, 10, 9, 1.8, 1.4, RAMPS.gravel, 61 + v); blob(c, 9, 13, 1.5, 1.2, RAMPS.gravel, 62 + v);
  }
  return finish(c);
}

export function bones(v) {
  const c = new Canvas(S, S);
  const b = RAMPS.bone;
  c.line(3, 11, 11, 8, b[3]); c.put(2, 11, b[4]); c.put(3, 12, b[4]); c.put(12, 8, b[4]); c.put(11, 7, b[4]);
  c.line(6, 13, 12, 13, b[2]);
  if (v === 1) { c.ellipse(10, 5, 2.5, 2.2, b[3]); c.put(9, 5, INK); c.put(11, 5, INK); c.hline(9, 11, 7, b[2]); }
  return finish(c, { shadow: false });
}

export function web() {
  const c = new Canvas(S, S);
  const col = [220, 220, 230, 150];
  for (let a = 0; a < 4; a++) c.line(0, 0, [15, 12, 6, 0][a], [0, 8, 13, 15][a], col);
  for (const r of [4, 8, 12]) for (let t = 0; t <= 10; t++) {
    const ang = (t / 10) * Math.PI / 2;
    c.set(Math.round(Math.cos(ang) * r), Math.round(Math.sin(ang) * r), col);
  }
  return c;
}

// ------------------------------------------------------------- furniture

function box(c, x, y, w, h, r, lid = 2) {
  c.rect(x, y, w, h, r[2]);
  c.rect(x, y, w, lid, r[4]);
  c.hline(x, x + w - 1, y + lid, r[1]);
  c.vline(x + w - 1, y + lid, y + h - 1, r[1]);
}

export function chest(open) {
  const c = new Canvas(S, S);
  box(c, 2, 6, 12, 8, RAMPS.wood, 3);
  c.hline(2, 13, 9, tone("gold", 2)); c.vline(4, 6, 13, tone("gold", 2)); c.vline(11, 6, 13, tone("gold", 2));
  c.rect(7, 8, 2, 3, tone("gold", 4)); c.put(7, 10, INK);
  if (open) { c.rect(3, 3, 10, 4, tone("wood", 1)); c.rect(4, 6, 8, 2, tone("gold", 3)); }
  return finish(c);
}

export function crate() {
  const c = new Canvas(S, S);
  box(c, 2, 4, 12, 10, RAMPS.wood, 2);
  c.line(3, 7, 12, 12, tone("wood", 3)); c.line(3, 12, 12, 7, tone("wood", 3));
  c.rect(2, 6, 12, 1, tone("wood", 1));
  return finish(c);
}

export function barrel() {
  const c = new Canvas(S, S);
  c.ellipse(8, 9, 5.2, 5.5, tone("wood", 3));
  c.rect(3, 5, 10, 8, tone("wood", 3));
  for (let x = 4; x < 13; x += 3) c.vline(x, 5, 13, tone("wood", 2));
  c.vline(12, 5, 13, tone("wood", 1));
  c.hline(3, 12, 6, tone("iron", 2)); c.hline(3, 12, 11, tone("iron", 2));
  c.ellipse(8, 4.5, 5, 1.8, tone("wood", 4)); c.ellipse(8, 4.5, 3.5, 1, tone("wood", 2));
  return finish(c);
}

export function table() {
  const c = new Canvas(S, S);
  c.rect(1, 5, 14, 5, tone("wood", 4)); c.hline(1, 14, 9, tone("wood", 2)); c.hline(1, 14, 5, tone("wood", 5));
  c.rect(2, 10, 2, 4, tone("wood", 1)); c.rect(12, 10, 2, 4, tone("wood", 1));
  return finish(c);
}

export function chair(dir) {
  const c = new Canvas(S, S);
  c.rect(5, 8, 6, 3, tone("wood", 4));
  c.rect(5, 11, 1, 3, tone("wood", 1)); c.rect(10, 11, 1, 3, tone("wood", 1));
  if (dir === "n") c.rect(5, 3, 6, 5, tone("wood", 3));
  if (dir === "e") c.rect(10, 3, 1, 8, tone("wood", 2));
  if (dir === "w") c.rect(5, 3, 1, 8, tone("wood", 2));
  if (dir === "s") c.rect(5, 11, 6, 1, tone("wood", 2));
  return finish(c);
}

export function bed() {
  const c = new Canvas(S, 32);
  c.rect(2, 2, 12, 28, tone("wood", 2));
  c.rect(3, 4, 10, 24, tone("red", 2)); c.rect(3, 4, 10, 6, "#e8e0d0"); c.hline(3, 12, 10, tone("red", 1));
  for (let y = 12; y < 28; y += 4) c.hline(3, 12, y, tone("red", 3));
  c.rect(2, 1, 12, 2, tone("wood", 4));
  return finish(c);
}

export function bookshelf() {
  const c = new Canvas(S, S);
  c.rect(1, 0, 14, 15, tone("wood", 1)); c.rect(2, 1, 12, 13, tone("wood", 0));
  const cols = ["#7a2a2a", "#2a4a7a", "#3a6a3a", "#8a6a2a", "#5a3a6a"];
  for (const y0 of [1, 5, 9]) {
    for (let x = 2; x < 14; x++) {
      const h = 3 - (hash2(x, y0, 4) > 0.7 ? 1 : 0);
      c.vline(x, y0 + 3 - h, y0 + 2, cols[(x * 3 + y0) % cols.length]);
    }
    c.hline(1, 14, y0 + 3, tone("wood", 3));
  }
  return finish(c);
}

export function statue() {
  const c = new Canvas(S, 32);
  const r = RAMPS.marble;
  c.rect(3, 26, 10, 5, r[2]); c.rect(3, 26, 10, 1, r[4]); c.hline(3, 12, 30, r[0]);
  c.rect(5, 12, 6, 14, r[3]); c.vline(10, 12, 25, r[1]);
  c.ellipse(8, 9, 2.8, 3, r[3]); c.put(7, 8, r[1]); c.put(9, 8, r[1]);
  c.line(5, 13, 2, 18, r[3]); c.line(11, 13, 13, 6, r[3]); c.vline(13, 1, 6, tone("iron", 3));
  return finish(c);
}

export function sign() {
  const c = new Canvas(S, S);
  c.rect(7, 8, 2, 7, tone("wood", 1));
  c.rect(2, 3, 12, 6, tone("wood", 4)); c.hline(2, 13, 3, tone("wood", 5)); c.hline(2, 13, 8, tone("wood", 1));
  for (let x = 4; x < 12; x += 2) c.put(x, 5, tone("wood", 1));
  c.hline(4, 9, 6, tone("wood", 2));
  return finish(c);
}

export function tombstone(v) {
  const c = new Canvas(S, S);
  const r = RAMPS.stone;
  if (v === 1) { c.rect(7, 2, 2, 11, r[4]); c.rect(4, 5, 8, 2, r[4]); c.vline(8, 2, 12, r[2]); }
  else { c.rect(4, 4, 8, 9, r[4]); c.ellipse(8, 4.5, 4, 2.5, r[4]); c.vline(11, 4, 12, r[2]); c.hline(6, 9, 7, r[2]); c.hline(6, 9, 9, r[2]); }
  c.rect(3, 12, 10, 2, tone("dirt", 2));
  return finish(c);
}

export function pillar() {
  const c = new Canvas(S, 32);
  const r = RAMPS.marble;
  c.rect(4, 4, 8, 25, r[3]); c.vline(4, 4, 28, r[4]); c.vline(10, 4, 28, r[1]); c.vline(11, 4, 28, r[0]);
  for (let x = 6; x < 10; x += 2) c.vline(x, 6, 26, r[2]);
  c.rect(2, 1, 12, 3, r[4]); c.rect(2, 28, 12, 3, r[3]); c.hline(2, 13, 30, r[0]);
  return finish(c);
}

export function fence(dir) {
  const c = new Canvas(S, S);
  const w = RAMPS.wood;
  if (dir === "h") { c.rect(0, 6, 16, 2, w[4]); c.rect(0, 10, 16, 2, w[3]); for (const x of [2, 13]) c.rect(x, 3, 2, 11, w[2]); }
  else { c.rect(6, 0, 2, 16, w[4]); c.rect(9, 0, 2, 16, w[3]); for (const y of [2, 12]) c.rect(5, y, 7, 2, w[2]); }
  return finish(c, { shadow: false });
}

export function well() {
  const c = new Canvas(S, S);
  c.ellipse(8, 9, 7, 6, tone("stone", 4)); c.ellipse(8, 9, 4.5, 3.8, "#06080e"); c.ellipse(8, 10, 3, 2, tone("water", 2));
  c.rect(1, 2, 1, 9, tone("wood", 2)); c.rect(14, 2, 1, 9, tone("wood", 2)); c.hline(1, 14, 2, tone("wood", 4));
  return finish(c);
}

export function anvil() {
  const c = new Canvas(S, S);
  const r = RAMPS.iron;
  c.rect(3, 6, 10, 3, r[3]); c.rect(1, 6, 3, 2, r[3]); c.hline(3, 12, 6, r[4]);
  c.rect(6, 9, 4, 3, r[1]); c.rect(4, 12, 8, 2, r[2]);
  return finish(c);
}

export function altar() {
  const c = new Canvas(S, S);
  const r = RAMPS.marble;
  c.rect(2, 6, 12, 8, r[3]); c.rect(2, 6, 12, 2, r[4]); c.hline(2, 13, 13, r[0]);
  c.rect(4, 3, 8, 1, tone("red", 3)); c.rect(4, 6, 8, 4, tone("red", 2)); c.rect(7, 7, 2, 2, tone("gold", 4));
  return finish(c);
}

export function fountain(frame) {
  const c = new Canvas(S, S);
  c.ellipse(8, 10, 7.5, 5, tone("stone", 4)); c.ellipse(8, 10, 6, 3.8, tone("water", 3));
  c.rect(7, 3, 2, 7, tone("stone", 5));
  for (let i = 0; i < 4; i++) c.put(5 + i * 2, 8 + ((i + frame) % 3), tone("water", 6));
  c.put(8, 2 + (frame % 2), tone("water", 6)); c.put(7, 3, tone("water", 5));
  return finish(c);
}

export function cauldron(frame) {
  const c = new Canvas(S, S);
  c.ellipse(8, 10, 5.5, 4, tone("iron", 1)); c.ellipse(8, 7.5, 5, 1.8, tone("acid", 3));
  c.put(6 + frame, 7, tone("acid", 6)); c.put(10 - frame, 6, tone("acid", 5));
  c.rect(4, 13, 2, 2, tone("iron", 0)); c.rect(10, 13, 2, 2, tone("iron", 0));
  return finish(c);
}

export function banner(color) {
  const c = new Canvas(S, S);
  const r = RAMPS[color];
  c.rect(7, 0, 1, 16, tone("wood", 2));
  c.rect(3, 1, 10, 1, tone("gold", 3));
  c.rect(4, 2, 8, 9, r[2]); c.vline(11, 2, 10, r[1]);
  c.put(4, 11, r[2]); c.put(6, 12, r[2]); c.put(9, 12, r[2]); c.put(11, 11, r[2]);
  c.rect(6, 4, 4, 4, tone("gold", 3)); c.rect(7, 5, 2, 2, r[1]);
  return finish(c, { shadow: false });
}

export function pot(v) {
  const c = new Canvas(S, S);
  const r = v ? RAMPS.orange : RAMPS.brown;
  c.ellipse(8, 10, 4.5, 4, r[3]); c.rect(6, 4, 4, 3, r[3]); c.hline(5, 10, 4, r[4]); c.vline(11, 8, 12, r[1]);
  c.put(6, 9, r[4]);
  return finish(c);
}

export function sack() {
  const c = new Canvas(S, S);
  c.ellipse(8, 10, 5, 4.5, tone("sand", 2)); c.rect(7, 4, 3, 3, tone("sand", 1)); c.hline(6, 10, 6, tone("brown", 2));
  c.put(6, 9, tone("sand", 4));
  return finish(c);
}

export function logPile() {
  const c = new Canvas(S, S);
  for (const [x, y] of [[4, 11], [9, 11], [6.5, 7.5]]) { c.ellipse(x + 0.5, y, 2.6, 2.6, tone("wood", 3)); c.ellipse(x + 0.5, y, 1.4, 1.4, tone("wood", 5)); }
  return finish(c);
}

// ---------------------------------------------------------- lights, fire

export function flame(c, cx, by, h, frame, seed) {
  for (let y = 0; y < h; y++) {
    const t = y / h;
    const half = Math.max(0, (1 - t) * (h * 0.32) + Math.sin(frame * 2.1 + y + seed) * 0.6);
    for (let x = Math.round(cx - half); x <= Math.round(cx + half - 0.5); x++) {
      const core = Math.abs(x + 0.5 - cx) < half * 0.45 && t < 0.6;
      c.set(x, by - y, core ? (t < 0.3 ? tone("lava", 6) : tone("lava", 5)) : t > 0.7 ? tone("lava", 3) : tone("lava", 4));
    }
  }
}

export function campfire(frame) {
  const c = new Canvas(S, S);
  c.line(3, 13, 12, 11, tone("wood", 2)); c.line(3, 11, 12, 13, tone("wood", 3));
  for (const [x, y] of [[2, 13], [13, 13], [4, 14], [11, 14]]) c.put(x, y, tone("stone", 4));
  flame(c, 8, 12, 9 + (frame % 2), frame, 1);
  if (frame % 2) c.put(6 + frame, 2, tone("lava", 5));
  return c;
}

export function torch(frame, wall) {
  const c = new Canvas(S, S);
  if (wall) { c.rect(7, 7, 2, 6, tone("wood", 2)); c.rect(6, 9, 4, 1, tone("iron", 2)); }
  else { c.rect(7, 7, 2, 8, tone("wood", 2)); c.rect(6, 14, 4, 1, tone("iron", 1)); }
  flame(c, 8, 7, 6 + (frame % 2), frame, 3);
  return c;
}

export function candles(frame) {
  const c = new Canvas(S, S);
  for (const [x, h] of [[5, 5], [8, 7], [11, 4]]) {
    c.rect(x, 14 - h, 2, h, tone("bone", 4)); c.vline(x + 1, 14 - h, 13, tone("bone", 2));
    c.put(x, 13 - h, (frame + x) % 3 ? tone("lava", 5) : tone("lava", 6));
    c.put(x, 12 - h, (frame + x) % 2 ? tone("lava", 4) : withAlpha(tone("lava", 4), 0));
  }
  return c;
}

export function field(kind, frame) {
  const c = new Canvas(S, S);
  const seed = hashString(kind);
  const r = kind === "fire" ? RAMPS.lava : kind === "poison" ? RAMPS.acid : RAMPS.ice;
  for (let i = 0; i < 5; i++) {
    const x = 2 + ((i * 5 + frame * 3) % 12), base = 14 - (i % 2) * 3;
    if (kind === "fire") flame(c, x + 0.5, base, 5 + ((i + frame) % 3), frame + i, seed + i);
    else if (kind === "poison") { c.ellipse(x, base - 2, 2, 1.6, withAlpha(r[3], 200)); c.put(x, base - 3, r[6]); c.put(x + 1, base - 5 - (frame % 2), withAlpha(r[5], 180)); }
    else { c.line(x, base, x + 2, base - 4, r[4]); c.line(x + 2, base - 4, x, base - 7, r[3]); c.put(x + 1, base - 3, "#ffffff"); }
  }
  return c;
}

/** The temple spot: a gold sun disc set in the floor; the portal: a swirling gate. */
export function templeMarker() {
  const c = new Canvas(S, S);
  c.ellipse(8, 8, 7, 7, withAlpha(tone("gold", 1), 200));
  c.ellipse(8, 8, 5.5, 5.5, tone("gold", 3));
  c.ellipse(8, 8, 3, 3, tone("gold", 4));
  for (let a = 0; a < 8; a++) c.set(Math.round(8 + Math.cos(a * Math.PI / 4) * 6.5), Math.round(8 + Math.sin(a * Math.PI / 4) * 6.5), tone("gold", 4));
  c.rect(7, 7, 2, 2, "#fffbe0");
  return c;
}

export function portal(frame, ramp = "purple") {
  const c = new Canvas(S, S);
  const r = RAMPS[ramp];
  c.ellipse(8, 9, 7, 6, r[0]);
  for (let i = 0; i < 24; i++) {
    const a = i * 0.55 + frame * 0.8, rad = 1 + i * 0.24;
    c.set(Math.round(8 + Math.cos(a) * rad), Math.round(9 + Math.sin(a) * rad * 0.85), r[Math.min(r.length - 1, 2 + (i % 4))]);
  }
  c.put(8, 9, "#ffffff");
  return c;
}

export function rope() {
  const c = new Canvas(S, S);
  for (let y = 0; y < 14; y++) c.put(7 + (y % 4 < 2 ? 0 : 1), y, y % 2 ? tone("sand", 2) : tone("sand", 3));
  c.ellipse(8, 13, 3.5, 1.8, tone("sand", 2)); c.ellipse(8, 13, 2, 0.8, tone("sand", 0));
  return c.outline(INK);
}

export function ladder() {
  const c = new Canvas(S, S);
  c.vline(4, 0, 15, tone("wood", 3)); c.vline(11, 0, 15, tone("wood", 3));
  for (let y = 2; y < 16; y += 4) c.hline(5, 10, y, tone("wood", 4));
  return c.outline(INK);
}

// ----------------------------------------------------------------- blood

/** Blood pools from largest (b) to smallest; `tint` draws them light grey for tinting. */
export function bloodPool(stage, tint) {
  const sizes = { b: 6, a: 4.5, c: 3, d: 1.8 };
  const r = tint ? ["#6e6e6e", "#9a9a9a", "#c6c6c6", "#eeeeee"] : RAMPS.blood.slice(0, 4);
  const c = new Canvas(S, S);
  const rng = createRng("blood" + stage);
  const s = sizes[stage];
  blobFlat(c, 8, 9, s, s * 0.7, r, 200 + stage.charCodeAt(0));
  for (let i = 0; i < Math.round(s); i++) {
    const a = rng.next() * Math.PI * 2, d = s + 1 + rng.next() * 2;
    c.put(Math.round(8 + Math.cos(a) * d), Math.round(9 + Math.sin(a) * d * 0.7), r[1]);
  }
  return c;
}

function blobFlat(c, cx, cy, rx, ry, r, seed) {
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
    const d = nx * nx + ny * ny + (hash2(x, y, seed) - 0.5) * 0.5;
    if (d > 1) continue;
    c.put(x, y, d < 0.25 && hash2(x, y, seed + 1) > 0.6 ? r[3] : d < 0.7 ? r[2] : r[1]);
  }
}

export function pressurePlate() {
  const c = new Canvas(S, S);
  c.rect(2, 2, 12, 12, tone("stone", 1));
  c.rect(3, 3, 10, 10, tone("stone", 4));
  c.hline(3, 12, 3, tone("stone", 5)); c.vline(3, 3, 12, tone("stone", 5));
  c.rect(6, 6, 4, 4, tone("gold", 2)); c.put(6, 6, tone("gold", 4));
  return c;
}
