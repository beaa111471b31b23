// Effect art: projectiles in eight directions, bursts, burns, sparks and
// melee swipes. Effects are bright and outlined in their own darkest tone so
// they read over any ground at a glance.
import { Canvas, mix, withAlpha } from "../canvas.mjs";
import { RAMPS, tone } from "../palette.mjs";
import { hash2, hashString } from "../rng.mjs";

const S = 16;
export const DIRS = ["n", "ne", "e", "se", "s", "sw", "w", "nw"];
const DIR_VEC = { n: [0, -1], ne: [1, -1], e: [1, 0], se: [1, 1], s: [0, 1], sw: [-1, 1], w: [-1, 0], nw: [-1, -1] };

export const FAMILY_RAMP = { fire: "lava", ice: "ice", acid: "acid", void: "void" };

function glowDot(c, cx, cy, r, ramp) {
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const d = Math.hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
    if (d > 1.35) continue;
    const i = d < 0.35 ? ramp.length - 1 : d < 0.7 ? ramp.length - 2 : d < 1 ? ramp.length - 3 : 1;
    c.set(x, y, d > 1 ? withAlpha(ramp[i], 150) : ramp[i]);
  }
}

/** A ball flying in direction `dir` (null = undirected), frame 0 or 1. */
export function ball(family, dir, frame) {
  const r = RAMPS[FAMILY_RAMP[family]];
  const c = new Canvas(S, S);
  const [dx, dy] = dir ? DIR_VEC[dir] : [0, 0];
  const len = Math.hypot(dx, dy) || 1;
  const ux = dx / len, uy = dy / len;
  const cx = 8 + ux * 2, cy = 8 + uy * 2;
  if (dir) for (let k = 1; k <= 6; k++) {
    const tx = cx - ux * k * 1.1 + (hash2(k, frame, 3) - 0.5) * 1.4, ty = cy - uy * k * 1.1 + (hash2(k, frame, 4) - 0.5) * 1.4;
    const rr = 2.6 - k * 0.35;
    if (rr > 0.4) glowDot(c, tx, ty, rr, r.slice(0, Math.max(2, r.length - 2)));
  }
  glowDot(c, cx, cy, 3.2 + frame * 0.4, r);
  return c;
}

/** Ring burst expanding over n frames. */
export function impact(family, f, n) {
  const r = RAMPS[FAMILY_RAMP[family]];
  const c = new Canvas(S, S);
  const t = (f + 1) / n;
  const rad = 1.5 + t * 6;
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const d = Math.hypot(x + 0.5 - 8, y + 0.5 - 8);
    if (Math.abs(d - rad) < 1.1) c.put(x, y, r[Math.max(1, r.length - 1 - Math.floor(t * 3))]);
    else if (d < rad - 1 && t < 0.6) c.put(x, y, withAlpha(r[r.length - 1], Math.round(230 * (1 - t))));
  }
  for (let k = 0; k < 8; k++) {
    const a = k * Math.PI / 4 + f * 0.3, d = rad + 1.5;
    c.set(Math.round(8 + Math.cos(a) * d), Math.round(8 + Math.sin(a) * d), r[r.length - 2]);
  }
  return c;
}

export function burn(family, f) {
  const r = RAMPS[FAMILY_RAMP[family]];
  const c = new Canvas(S, S);
  for (let k = 0; k < 5; k++) {
    const x = 2 + k * 3, h = 5 + ((k * 3 + f * 2) % 6);
    for (let y = 0; y < h; y++) {
      const w = Math.max(0, 1.4 - y / h * 1.4 + Math.sin(f + k + y) * 0.3);
      for (let xx = Math.round(x - w); xx <= Math.round(x + w); xx++) c.set(xx, 15 - y, r[Math.min(r.length - 1, r.length - 1 - Math.floor((y / h) * 3))]);
    }
  }
  return c;
}

export function spark(family, f) {
  const r = RAMPS[FAMILY_RAMP[family]];
  const c = new Canvas(S, S);
  const s = [2, 4, 6, 3][f % 4];
  c.hline(8 - s, 8 + s, 8, r[r.length - 2]); c.vline(8, 8 - s, 8 + s, r[r.length - 2]);
  c.line(8 - s / 2, 8 - s / 2, 8 + s / 2, 8 + s / 2, r[r.length - 3]); c.line(8 - s / 2, 8 + s / 2, 8 + s / 2, 8 - s / 2, r[r.length - 3]);
  c.put(8, 8, "#ffffff");
  return c;
}

function star(c, x, y, s, col) {
  c.hline(x - s, x + s, y, col); c.vline(x, y - s, y + s, col); c.put(x, y, "#ffffff");
}

/** The single effects, each as an array of frames. */
export function namedEffect(name) {
  const frames = [];
  const add = (fn, n) => { for (let f = 0; f < n; f++) { const c = new Canvas(S, S); fn(c, f, n); frames.push(c); } };
  const seed = hashString(name);
  switch (name) {
    case "lightning": add((c, f) => {
      let x = 8 + (f % 2 ? 2 : -2);
      for (let y = 0; y < 16; y++) { c.put(x, y, tone("yellow", 4)); c.put(x + 1, y, withAlpha(tone("ice", 3), 180)); if (y % 3 === 2) x += hash2(y, f, seed) > 0.5 ? 1 : -1; }
      c.ellipse(x, 14, 2.5, 1.5, withAlpha("#ffffff", 160));
    }, 4); break;
    case "zap": add((c, f) => {
      for (let k = 0; k < 5; k++) { const a = k * 1.3 + f; c.line(8, 8, Math.round(8 + Math.cos(a) * (3 + f)), Math.round(8 + Math.sin(a) * (3 + f)), k % 2 ? tone("ice", 4) : tone("yellow", 4)); }
      c.put(8, 8, "#ffffff");
    }, 4); break;
    case "sparkle": add((c, f) => {
      for (let k = 0; k < 3; k++) { const x = 3 + ((k * 5 + f * 3) % 10), y = 3 + ((k * 7 + f * 2) % 10); star(c, x, y, (f + k) % 3 === 0 ? 2 : 1, tone("gold", 4)); }
    }, 4); break;
    case "rain": add((c, f) => { for (let k = 0; k < 7; k++) { const x = (k * 5 + 2) % 16, y = (k * 7 + f * 4) % 16; c.line(x, y, x - 1, y + 2, withAlpha(tone("water", 5), 220)); } }, 4); break;
    case "smoke": add((c, f) => { for (let k = 0; k < 3; k++) c.ellipse(6 + k * 2 + (f % 2), 12 - f * 2 - k * 2, 2.5 + f * 0.5, 2 + f * 0.4, withAlpha(tone("grey", 3 + (k % 2)), 200 - f * 40)); }, 4); break;
    case "poison": add((c, f) => { for (let k = 0; k < 4; k++) { const x = 3 + k * 3, y = 13 - ((f * 3 + k * 4) % 12); c.ellipse(x + 0.5, y, 1.6, 1.6, tone("acid", 4)); c.put(x, y - 1, tone("acid", 6)); } }, 4); break;
    case "bubble": add((c, f) => { for (let k = 0; k < 3; k++) { const y = 13 - ((f * 3 + k * 5) % 12); c.ellipse(4 + k * 4, y, 2, 2, withAlpha(tone("water", 5), 150)); c.put(3 + k * 4, y - 1, "#ffffff"); } }, 4); break;
    case "drip": add((c, f) => { const y = 2 + f * 3; c.put(8, y, tone("water", 5)); c.put(8, y + 1, tone("water", 4)); if (f === 3) { c.hline(6, 10, 14, tone("water", 5)); } }, 4); break;
    case "bash": add((c, f) => { const r = 2 + f * 2; c.ellipse(8, 8, r, r, withAlpha("#ffffff", 200 - f * 60)); star(c, 8, 8, r + 1, tone("yellow", 4)); }, 3); break;
    case "cut": add((c, f) => { c.line(3 + f, 3, 12 - f, 13, "#ffffff"); c.line(4 + f, 3, 13 - f, 13, tone("red", 4)); }, 3); break;
    case "pierce": add((c, f) => { c.hline(2 + f * 3, 10 + f * 2, 8, "#ffffff"); c.put(11 + f * 2, 8, tone("silver", 3)); c.put(10 + f * 2, 7, tone("silver", 3)); c.put(10 + f * 2, 9, tone("silver", 3)); }, 3); break;
    case "swing": add((c, f) => { for (let k = 0; k < 8; k++) { const a = -Math.PI * 0.9 + (k / 7) * Math.PI * (0.4 + f * 0.3); c.put(Math.round(8 + Math.cos(a) * 6), Math.round(9 + Math.sin(a) * 6), k > 5 ? "#ffffff" : tone("silver", 3)); } }, 3); break;
    case "slash": add((c, f) => {
      for (let k = -1; k <= 1; k++) c.line(3 + k + f * 2, 2, 12 + k - f, 14 - f * 2, k === 0 ? "#ffffff" : withAlpha(tone("silver", 4), 200));
    }, 3); break;
    case "slash2": add((c, f) => {
      for (let k = 0; k < 3; k++) c.line(2 + k * 4, 3 + f, 5 + k * 4, 13 - f, k === 1 ? tone("red", 4) : withAlpha(tone("red", 3), 220));
      if (f === 1) for (const [x, y] of [[4, 14], [9, 14], [13, 13]]) c.put(x, y, tone("blood", 3));
    }, 3); break;
    default: throw new Error(`efeito desconhecido: ${name}`);
  }
  return frames.map((c) => c.outline(withAlpha("#10080c", 170)));
}

export const SINGLE_EFFECTS = ["lightning", "zap", "sparkle", "rain", "smoke", "poison", "bubble", "drip", "bash", "cut", "pierce", "swing", "slash", "slash2"];
export const FAMILIES = ["fire", "ice", "acid", "void"];
