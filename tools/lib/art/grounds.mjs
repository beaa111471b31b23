// Ground textures (16 × 16, tileable), their variations, the animated liquids
// and the edge pieces that the autoborder lays where two grounds meet.
import { Canvas, mix, shade, withAlpha } from "../canvas.mjs";
import { RAMPS, tone, INK } from "../palette.mjs";
import { createRng, hash2, tileNoise, hashString } from "../rng.mjs";

const S = 16;
const wrap = (v) => ((v % S) + S) % S;

function noiseTexture(rampName, lo, hi, seed, { cell = 4, detail = 0.35 } = {}) {
  const r = RAMPS[rampName];
  return new Canvas(S, S).paint((x, y) => {
    const n = tileNoise(x, y, S, cell, seed) * (1 - detail) + hash2(x, y, seed + 7) * detail;
    const i = lo + Math.floor(n * (hi - lo + 1) * 0.999);
    return r[Math.max(lo, Math.min(hi, i))];
  });
}

// Small speckles: light pixel with a dark one beneath, the way pebbles catch light.
function speckle(c, rng, count, light, dark) {
  for (let i = 0; i < count; i++) {
    const x = rng.int(0, S - 1), y = rng.int(0, S - 1);
    c.put(x, y, light);
    if (dark) c.put(x, wrap(y + 1), dark);
  }
}

function grass(v) {
  const seed = hashString("grass" + v), rng = createRng(seed);
  const c = noiseTexture("grass", 2, 3, seed, { cell: 4, detail: 0.25 });
  for (let i = 0; i < 22; i++) {
    const x = rng.int(0, 15), y = rng.int(0, 15);
    const light = rng.chance(0.55);
    c.put(x, y, light ? tone("grass", 4) : tone("grass", 1));
    c.put(x, wrap(y + 1), light ? tone("grass", 3) : tone("grass", 2));
  }
  if (v >= 2) {
    const flowers = v === 2 ? ["#e8d070", "#f0f0e0"] : ["#c86a9a", "#9ab0f0"];
    for (let i = 0; i < 3; i++) {
      const x = rng.int(1, 14), y = rng.int(1, 14);
      c.put(x, y, flowers[i % 2]);
      c.put(x, y + 1, tone("grass", 1));
    }
  }
  return c;
}

function dirt(v) {
  const seed = hashString("dirt" + v), rng = createRng(seed);
  const c = noiseTexture("dirt", 2, 3, seed, { cell: 5, detail: 0.3 });
  speckle(c, rng, 6 + v * 2, tone("dirt", 4), tone("dirt", 1));
  if (v === 3) for (let i = 0; i < 4; i++) { const x = rng.int(0, 15), y = rng.int(0, 15); c.put(x, y, tone("grass", 3)); }
  return c;
}

function sand(v) {
  const seed = hashString("sand" + v), rng = createRng(seed);
  const c = noiseTexture("sand", 2, 3, seed, { cell: 8, detail: 0.2 });
  for (let y = 2 + v; y < S; y += 5) for (let x = 0; x < S; x++) {
    if (Math.sin((x + y * 2 + v * 3) * 0.7) > 0.55) c.put(x, y, tone("sand", 1));
  }
  speckle(c, rng, 5, tone("sand", 4), null);
  return c;
}

function gravel(v) {
  const seed = hashString("gravel" + v), rng = createRng(seed);
  const c = noiseTexture("gravel", 1, 2, seed, { cell: 4, detail: 0.5 });
  for (let i = 0; i < 26; i++) {
    const x = rng.int(0, 15), y = rng.int(0, 15), t = rng.int(2, 4);
    c.put(x, y, tone("gravel", t));
    c.put(wrap(x + 1), y, tone("gravel", t - 1));
    c.put(x, wrap(y + 1), tone("gravel", 0));
  }
  return c;
}

// Square flagstones with grout; `ramp` chooses the stone, `size` the slab.
function slabs(rampName, v, size = 8, { cracks = true, bevel = true } = {}) {
  const seed = hashString(rampName + "slab" + v), rng = createRng(seed);
  const r = RAMPS[rampName];
  const c = new Canvas(S, S);
  const offset = v % 2 ? size / 2 : 0;
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const row = Math.floor(y / size);
    const sx = wrap(x + (row % 2 ? offset : 0));
    const lx = sx % size, ly = y % size;
    const slab = Math.floor(sx / size) + row * 7;
    const n = tileNoise(x, y, S, 4, seed + slab) * 0.6 + hash2(x, y, seed) * 0.4;
    let i = 2 + Math.floor(n * 2.2) + (hash2(slab, v, seed) > 0.5 ? 0 : 0);
    if (lx === size - 1 || ly === size - 1) i = bevel ? 0 : 1;
    else if (bevel && (lx === 0 || ly === 0)) i = Math.min(r.length - 1, i + 1);
    else if (bevel && (lx === size - 2 || ly === size - 2)) i = Math.max(1, i - 1);
    else if (!bevel) i = 2 + (n > 0.6 ? 1 : 0);
    c.put(x, y, r[Math.min(r.length - 1, i)]);
  }
  if (cracks && v >= 2) {
    let x = rng.int(2, 12), y = rng.int(2, 12);
    for (let k = 0; k < 5; k++) { c.put(x, y, r[0]); x += rng.int(0, 1); y += rng.int(0, 1) ? 1 : 0; }
  }
  return c;
}

// Rounded cobbles: a jittered grid of stones (tileable Voronoi), each lit
// from the top left, set in dark mortar. The grid keeps a street orderly.
function cobbles(rampName, v, per = 3) {
  const seed = hashString(rampName + "cobble" + v), rng = createRng(seed);
  const r = RAMPS[rampName];
  const pts = [];
  const cell = S / per;
  for (let j = 0; j < per; j++) for (let i = 0; i < per; i++) {
    pts.push([(i + 0.5) * cell + (rng.next() - 0.5) * cell * 0.5 + (j % 2) * cell * 0.5, (j + 0.5) * cell + (rng.next() - 0.5) * cell * 0.4, rng.int(3, 4)]);
  }
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    let best = 1e9, second = 1e9, bi = 0, bdx = 0, bdy = 0;
    pts.forEach(([px, py], i) => {
      for (const ox of [-S, 0, S]) for (const oy of [-S, 0, S]) {
        const dx = x + 0.5 - (px + ox), dy = y + 0.5 - (py + oy);
        const d = Math.sqrt(dx * dx + dy * dy);
        if (d < best) { second = best; best = d; bi = i; bdx = dx; bdy = dy; } else if (d < second) second = d;
      }
    });
    let i = pts[bi][2];
    const gap = second - best;
    if (gap < 0.9) i = 1;
    else if (gap < 1.6 && bdx + bdy > 0) i = 2;
    else if (bdx + bdy < -1.6 && gap > 1.6) i = Math.min(r.length - 1, i + 1);
    if (i > 1 && hash2(x, y, seed) > 0.9) i -= 1;
    c.put(x, y, r[i]);
  }
  return c;
}

function planks(rampName, v) {
  const seed = hashString(rampName + "plank" + v);
  const r = RAMPS[rampName];
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const row = Math.floor(y / 4), ly = y % 4;
    const seam = wrap(row * 5 + v * 3 + (row % 2) * 8);
    const base = 2 + (hash2(row, v, seed) > 0.5 ? 1 : 0);
    let i = base;
    const grain = ly === 1 && hash2(Math.floor(x / 3), row, seed) > 0.7;
    if (grain) i = base - 1;
    if (ly === 0) i = base + 1 > r.length - 1 ? base : base + 1;
    if (ly === 3) i = 0;
    if (x === seam) i = 0;
    if (x === wrap(seam + 1) && ly !== 3) i = Math.min(r.length - 1, base + 1);
    c.put(x, y, r[i]);
  }
  // nail heads
  c.put(wrap(v * 3 + 2), 1, tone("iron", 1));
  c.put(wrap(v * 3 + 10), 9, tone("iron", 1));
  return c;
}

function carpet(v) {
  const r = RAMPS.carpet;
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const cx = Math.abs(x - 7.5), cy = Math.abs(y - 7.5);
    const d = cx + cy;
    let col = r[2];
    if (Math.abs(d - 6) < 0.6) col = tone("gold", 3);
    else if (d < 2) col = tone("gold", 2);
    else if (Math.abs(d - 6) < 1.6) col = r[3];
    else if ((x + y + v) % 4 === 0 && d > 7) col = r[1];
    if (v % 2 && d > 9.5) col = r[1];
    c.put(x, y, col);
  }
  return c;
}

function cave(v) {
  const seed = hashString("cave" + v), rng = createRng(seed);
  const c = noiseTexture("cave", 2, 3, seed, { cell: 8, detail: 0.3 });
  // a few pebbles and one hairline crack, nothing that repeats loudly
  speckle(c, rng, 4, tone("cave", 4), tone("cave", 0));
  if (v >= 2) {
    let x = rng.int(2, 12), y = rng.int(2, 10);
    for (let k = 0; k < 4; k++) { c.put(x, y, tone("cave", 0)); x += rng.int(0, 1); y += 1; }
  }
  return c;
}

function snow(v) {
  const seed = hashString("snow" + v), rng = createRng(seed);
  const c = noiseTexture("snow", 3, 4, seed, { cell: 8, detail: 0.12 });
  for (let i = 0; i < 5; i++) { const x = rng.int(0, 15), y = rng.int(0, 15); c.put(x, y, tone("snow", 2)); }
  for (let i = 0; i < 2; i++) c.put(rng.int(0, 15), rng.int(0, 15), "#ffffff");
  return c;
}

function mud(v) {
  const seed = hashString("mud" + v), rng = createRng(seed);
  const c = noiseTexture("mud", 1, 3, seed, { cell: 5, detail: 0.3 });
  for (let i = 0; i < 2; i++) {
    const x = rng.int(2, 12), y = rng.int(2, 12);
    c.hline(x, x + 2, y, tone("murky", 2)); c.put(x + 1, y, tone("murky", 5));
  }
  return c;
}

function roof(rampName, v) {
  const r = RAMPS[rampName];
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const row = Math.floor(y / 4), ly = y % 4;
    const sx = wrap(x + (row % 2) * 2 + v);
    const lx = sx % 4;
    let i = 3;
    if (ly === 3) i = 0;
    else if (ly === 2) i = lx === 0 || lx === 3 ? 0 : 1;
    else if (ly === 0) i = 4 > r.length - 1 ? r.length - 1 : 4;
    else i = 2 + (hash2(Math.floor(sx / 4), row, v) > 0.6 ? 1 : 0);
    if (lx === 0 && ly < 2) i = Math.max(0, i - 2);
    c.put(x, y, r[Math.min(r.length - 1, i)]);
  }
  return c;
}

function marble(v) {
  const seed = hashString("marble" + v);
  const c = slabs("marble", v, 8, { cracks: false, bevel: false });
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const n = tileNoise(x + y * 0.6, y, S, 4, seed);
    if (Math.abs(n - 0.5) < 0.02 && hash2(x, y, seed) > 0.4) c.put(x, y, tone("marble", 2));
  }
  return c;
}

function checker(v) {
  const c = new Canvas(S, S);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const dark = (Math.floor(x / 8) + Math.floor(y / 8)) % 2 === 0;
    const lx = x % 8, ly = y % 8;
    let col = dark ? tone("stone", 2) : tone("marble", 2);
    if (lx === 0 || ly === 0) col = dark ? tone("stone", 3) : tone("marble", 3);
    if (lx === 7 || ly === 7) col = dark ? tone("stone", 1) : tone("marble", 1);
    if (v && hash2(x, y, v) > 0.93) col = shade(col, 0.85);
    c.put(x, y, col);
  }
  return c;
}

function grassPath(v) {
  const d = dirt(v + 10), g = grass(v);
  const seed = hashString("path" + v);
  return new Canvas(S, S).paint((x, y) => {
    const n = tileNoise(x, y, S, 4, seed);
    const edge = Math.min(x, 15 - x) < 1 + n * 3 || Math.min(y, 15 - y) < n * 2 - 0.5;
    return edge && n > 0.45 ? g.get(x, y) : d.get(x, y);
  });
}

// Liquids: a calm body with a few glints that drift one pixel per frame, so
// a lake does not read as wallpaper. Frames loop seamlessly over 4 steps.
function liquid(rampName, frame, { foam, crust } = {}) {
  const r = RAMPS[rampName];
  const seed = hashString(rampName);
  const c = new Canvas(S, S).paint((x, y) => {
    const n = tileNoise(x, y, S, 8, seed) * 0.6 + hash2(x, y, seed + 1) * 0.4;
    let i = n < 0.3 ? 2 : 3;
    if (n > 0.78 && (x + y) % 2 === 0) i = 4;
    if (crust) {
      const cn = tileNoise(wrap(x - frame), y, S, 4, seed + 9);
      if (cn > 0.62) i = cn > 0.7 ? 0 : 1;
      else if (cn > 0.58) i = 5;
      else i = 3 + (n > 0.55 ? 1 : 0);
    }
    return r[Math.max(0, Math.min(r.length - 1, i))];
  });
  // glints: short dashes that drift east and fade in and out with the frame
  const rng = createRng(seed + 5);
  for (let k = 0; k < 7; k++) {
    const x0 = rng.int(0, 15), y = rng.int(0, 15), len = rng.int(2, 4), phase = rng.int(0, 3);
    const lit = (frame + phase) % 4;
    if (lit === 3) continue;
    const col = lit === 1 ? r[r.length - 1] : r[r.length - 2];
    for (let d = 0; d < len - (lit === 2 ? 1 : 0); d++) c.put(wrap(x0 + d + frame), y, col);
    if (foam && lit === 1) c.put(wrap(x0 + frame - 1), wrap(y + 1), r[3]);
  }
  return c;
}

// ------------------------------------------------------------ edge pieces

export const EDGE_NAMES = ["n", "e", "s", "w", "cnw", "cne", "csw", "cse", "dnw", "dne", "dse", "dsw"];

// Depth of a fringe along its side: a slow wave plus single-pixel blades, so
// the seam reads as grass growing over the neighbour, not a ruler line.
function depthProfile(seed, base, amp) {
  return (t) => {
    const tt = ((t % S) + S) % S;
    const blade = hash2(Math.floor(tt), 3, seed) > 0.72 ? 1.5 : hash2(Math.floor(tt), 4, seed) > 0.8 ? -1 : 0;
    return base + tileNoise(tt, 0, S, 4, seed) * amp + blade;
  };
}

/** Coverage of an edge piece at (x, y): the spilling ground occupies the given side(s). */
export function edgeCoverage(edge, x, y, seed, base = 3, amp = 3) {
  const dN = depthProfile(seed, base, amp), dW = depthProfile(seed + 11, base, amp);
  const n = () => y + 0.5 < dN(x);
  const s = () => 15.5 - y < dN(x);
  const w = () => x + 0.5 < dW(y);
  const e = () => 15.5 - x < dW(y);
  const corner = (cx, cy) => {
    const ax = cx ? 15.5 - x : x + 0.5, ay = cy ? 15.5 - y : y + 0.5;
    const rx = dW(y) * 1.05, ry = dN(x) * 1.05;
    return (ax / rx) ** 2 + (ay / ry) ** 2 < 1;
  };
  switch (edge) {
    case "n": return n();
    case "s": return s();
    case "w": return w();
    case "e": return e();
    case "cnw": return corner(0, 0);
    case "cne": return corner(1, 0);
    case "csw": return corner(0, 1);
    case "cse": return corner(1, 1);
    case "dnw": return n() || w() || x + y < base + 2;
    case "dne": return n() || e() || 15 - x + y < base + 2;
    case "dse": return s() || e() || 30 - x - y < base + 2;
    case "dsw": return s() || w() || x + 15 - y < base + 2;
  }
  return false;
}

/** The ground `tex` spilling over a neighbour, with a soft rim and a cast shadow. */
export function spillEdge(tex, edge, seed, rimTone) {
  const c = new Canvas(S, S);
  const cov = (x, y) => x >= 0 && y >= 0 && x < S && y < S && edgeCoverage(edge, x, y, seed);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    if (cov(x, y)) {
      const border = !cov(x + 1, y) && x < 15 || !cov(x - 1, y) && x > 0 || !cov(x, y + 1) && y < 15 || !cov(x, y - 1) && y > 0;
      c.put(x, y, border ? mix(tex.get(x, y), rimTone, 0.45) : tex.get(x, y));
    } else if (cov(x, y - 1) || cov(x - 1, y)) {
      c.put(x, y, [8, 6, 10, 70]);
    }
  }
  return c;
}

/** A bank: the land's own rim where it meets a liquid, with the earth face on its south side. */
export function bankEdge(tex, edge, faceRamp) {
  const c = new Canvas(S, S);
  const fr = RAMPS[faceRamp];
  const sides = { n: ["n"], e: ["e"], s: ["s"], w: ["w"], dnw: ["n", "w"], dne: ["n", "e"], dse: ["s", "e"], dsw: ["s", "w"] }[edge];
  const corners = { cnw: [0, 0], cne: [15, 0], csw: [0, 15], cse: [15, 15] }[edge];
  const wet = mix(tex.get(0, 0), "#0a1420", 0.5);
  if (sides) {
    for (const side of sides) {
      for (let t = 0; t < S; t++) {
        const jag = hash2(t, side.length, 5) > 0.6 ? 1 : 0;
        if (side === "s") {
          for (let k = 0; k < 3 + jag; k++) c.put(t, 15 - k, k === 2 + jag ? mix(tex.get(t, 15 - k), fr[3], 0.6) : fr[k === 0 ? 0 : 1 + (t % 3 === 0 ? 1 : 0)]);
        } else if (side === "n") {
          c.put(t, 0, wet); if (jag) c.put(t, 1, mix(tex.get(t, 1), wet, 0.5));
        } else {
          const x0 = side === "w" ? 0 : 15, dx = side === "w" ? 1 : -1;
          c.put(x0, t, fr[1]); c.put(x0 + dx, t, jag ? fr[2] : mix(tex.get(x0 + dx, t), wet, 0.5));
        }
      }
    }
  } else if (corners) {
    const [cx, cy] = corners;
    for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
      const d = Math.max(Math.abs(x - cx), Math.abs(y - cy));
      if (cy === 15 && d < 3) c.put(x, y, fr[d === 0 ? 0 : 1]);
      else if (d < 2) c.put(x, y, d === 0 ? fr[1] : wet);
    }
  }
  return c;
}

/** A liquid's lip under a bank to its north: shadow band and a line of foam. */
export function shoreEdge(rampName, frame, foamColor) {
  const r = RAMPS[rampName];
  const c = new Canvas(S, S);
  for (let x = 0; x < S; x++) {
    c.put(x, 0, withAlpha(r[0], 230));
    c.put(x, 1, withAlpha(r[0], 150));
    c.put(x, 2, withAlpha(r[1], 90));
    const f = hash2(wrap(x + frame * 2), 3, 17);
    if (f > 0.45) c.put(x, 3, withAlpha(foamColor, 200));
    if (f > 0.8) c.put(x, 4, withAlpha(foamColor, 120));
  }
  return c;
}

// --------------------------------------------------------- exported sets

/** Ground texture makers by material; each gives variant v (0..3). */
export const TEXTURES = {
  grass,
  dirt,
  sand,
  gravel,
  stone: (v) => slabs("stone", v, 8),
  cobble: (v) => cobbles("cobble", v, 3 + (v % 2)),
  wood: (v) => planks("wood", v),
  carpet,
  cave,
  snow,
  mud,
  roof: (v) => roof("roof", v),
  slate: (v) => roof("roofSlate", v),
  tile: checker,
  marble,
  sewer: (v) => slabs("sewer", v, 8),
  crypt: (v) => slabs("crypt", v, 8),
  path: grassPath,
};

export const LIQUIDS = {
  water: (f) => liquid("water", f, { foam: true }),
  lava: (f) => liquid("lava", f, { crust: true }),
  acid: (f) => liquid("acid", f, { foam: true }),
  murky: (f) => liquid("murky", f, { foam: true }),
};

export { liquid };
