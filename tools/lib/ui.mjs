// The images of the account screens: the moor at dusk behind the login
// card, the brand (full logo, lettering, marks) and the small UI pieces. The
// palette is the UI theme's: void, abyss, blood and bone.
import { Canvas, mix, shade, withAlpha } from "./canvas.mjs";
import { createRng, hash2, tileNoise } from "./rng.mjs";

const C = {
  void: "#070304", crypt: "#100607", tomb: "#1b0b0c", inset: "#040102", line: "#3b1214", lineStrong: "#6b1015",
  outline: "#0d0203", abyss: "#340306", gore: "#560408", clot: "#80040a", blood: "#a3040b", bloodHover: "#8a030a",
  flare: "#f0040c", glare: "#ff5a4a", bone: "#eadfce", ash: "#b8a69a", dust: "#9a897f", gold: "#e0a84a", moss: "#8ec36a",
  stone1: "#262022", stone2: "#423a3c", stone3: "#665c5e", stone4: "#8c8282",
};

// 5 × 7 capitals for the lettering
const GLYPHS = {
  D: ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
  U: ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
  S: [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
  K: ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
  M: ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
  O: [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
  R: ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
};

// Tall capitals: each glyph pixel is sx wide and sy high.
function lettering(text, sx, sy) {
  const gw = 5 * sx, gap = sx + 1;
  const w = text.length * (gw + gap) - gap + 4, h = 7 * sy + 4;
  const c = new Canvas(w, h);
  [...text].forEach((ch, i) => {
    const g = GLYPHS[ch];
    for (let y = 0; y < 7; y++) for (let x = 0; x < 5; x++) {
      if (g[y][x] !== "#") continue;
      for (let j = 0; j < sy; j++) for (let k = 0; k < sx; k++) {
        const py = y * sy + j;
        const t = py / (7 * sy);
        const col = t < 0.12 ? C.bone : t < 0.48 ? mix(C.bone, C.ash, (t - 0.12) / 0.36) : t < 0.58 ? C.glare : mix(C.blood, C.gore, (t - 0.58) / 0.42);
        c.put(2 + i * (gw + gap) + x * sx + k, 2 + py, col);
      }
    }
  });
  c.outline(C.outline, { diagonal: true });
  c.shadow(withAlpha(C.void, 200), 1, 1);
  return c;
}

function moonEmblem(size) {
  const c = new Canvas(size, size);
  const cx = size / 2, cy = size / 2, r = size * 0.42;
  // a blood moon behind a ruined tower on a moor
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) {
    const d = Math.hypot(x + 0.5 - cx, y + 0.5 - cy);
    if (d < r) {
      const n = tileNoise(x, y, 64, 6, 71);
      c.put(x, y, mix(n > 0.62 ? C.clot : C.blood, C.gore, Math.min(1, (y / size) * 0.9)));
    } else if (d < r + 1.2) c.put(x, y, C.outline);
    else if (d < r + 3 && hash2(x, y, 5) > 0.7) c.put(x, y, withAlpha(C.flare, 90));
  }
  const base = Math.round(cy + r * 0.55);
  const tw = Math.max(4, Math.round(size * 0.14));
  const tx = Math.round(cx - tw / 2 + size * 0.1);
  const top = Math.round(cy - r * 0.5);
  // a ruined tower: tapering shaft, a broken crown of merlons, one lit window
  for (let y = top; y < base; y++) {
    const widen = Math.floor(((y - top) / (base - top)) * Math.max(1, size / 24));
    for (let x = tx - widen; x < tx + tw + widen; x++) c.put(x, y, C.void);
  }
  const mer = Math.max(1, Math.round(size / 32));
  for (let x = tx - mer; x < tx + tw + mer; x++) c.put(x, top, C.void);
  for (let i = 0; i < 3; i++) { const mx = tx - mer + i * Math.ceil((tw + mer) / 2); if (i === 2) continue; for (let y = top - 2 * mer; y < top; y++) for (let x = mx; x < mx + mer + 1; x++) c.put(x, y, C.void); }
  const wy = top + Math.round((base - top) * 0.3);
  for (let y = wy; y < wy + 2 * mer; y++) for (let x = tx + Math.floor(tw / 2) - Math.floor(mer / 2); x <= tx + Math.floor(tw / 2); x++) c.put(x, y, C.gold);
  for (let x = 0; x < size; x++) {
    const hh = Math.round(base + Math.sin(x * 0.23) * 1.5 + Math.sin(x * 0.07) * 2);
    for (let y = hh; y < size; y++) { const d = Math.hypot(x + 0.5 - cx, y + 0.5 - cy); if (d < r + 0.5) c.put(x, y, C.void); }
  }
  // a dead tree
  const bx = Math.round(cx - r * 0.45);
  for (let y = base - Math.round(size * 0.22); y < base; y++) c.put(bx, y, C.void);
  for (let i = 0; i < size * 0.1; i++) { c.put(bx - i, base - Math.round(size * 0.15) - i, C.void); c.put(bx + i, base - Math.round(size * 0.19) - Math.round(i * 0.7), C.void); }
  return c;
}

function background(w, h) {
  const rng = createRng("fundo");
  const c = new Canvas(w, h);
  // dusk sky: void at the top to a red glow on the horizon
  const horizon = Math.round(h * 0.62);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
    const t = y / horizon;
    let col = t < 1 ? mix(mix("#05030a", "#1a0610", Math.min(1, t * 1.1)), "#4a0a10", Math.max(0, t - 0.55) / 0.45) : "#0a0507";
    // ordered dithering keeps the gradient pixel-crisp
    const b = ((x & 1) ^ (y & 1)) * 0.02 + ((x & 2) >> 1) * 0.01;
    col = shade(col, 1 + b);
    c.put(x, y, col);
  }
  for (let i = 0; i < 160; i++) {
    const x = rng.int(0, w - 1), y = rng.int(0, Math.round(horizon * 0.7));
    c.put(x, y, rng.chance(0.2) ? C.bone : withAlpha(C.ash, 120 + rng.int(0, 100)));
  }
  // moon
  const mx = Math.round(w * 0.72), my = Math.round(h * 0.24), mr = 26;
  for (let y = -mr - 8; y <= mr + 8; y++) for (let x = -mr - 8; x <= mr + 8; x++) {
    const d = Math.hypot(x, y);
    if (d < mr) c.put(mx + x, my + y, mix("#d8b8a0", "#a06050", (y + mr) / (2 * mr) * 0.6 + tileNoise(x + 40, y + 40, 64, 8, 9) * 0.3));
    else if (d < mr + 8) c.set(mx + x, my + y, withAlpha("#ff8060", Math.round(40 * (1 - (d - mr) / 8))));
  }
  // cloud bands
  for (let band = 0; band < 3; band++) {
    const by = Math.round(h * (0.18 + band * 0.13));
    for (let x = 0; x < w; x++) {
      const thick = Math.round(3 + tileNoise(x + band * 300, 0, 1024, 40, band) * 8);
      for (let y = 0; y < thick; y++) if (hash2(x, y + band * 50, 3) > 0.15) c.set(x, by + y - Math.round(thick / 2), withAlpha(band === 2 ? "#3a0c14" : "#1c0a14", 170));
    }
  }
  // hills, far to near
  const layers = [["#1a0910", 0.5, 30, 11], ["#120609", 0.58, 22, 23], ["#0a0406", 0.68, 16, 37]];
  for (const [col, base, amp, seed] of layers) {
    for (let x = 0; x < w; x++) {
      const top = Math.round(h * base - tileNoise(x, 0, 2048, 90, seed) * amp - tileNoise(x, 0, 1024, 25, seed + 1) * amp * 0.3);
      for (let y = top; y < h; y++) c.put(x, y, col);
    }
  }
  // a castle on the far hill
  const cx0 = Math.round(w * 0.2), cy0 = Math.round(h * 0.5) - 24;
  const castle = [[0, 22, 10, 30], [10, 30, 26, 22], [26, 14, 9, 38], [35, 28, 20, 24], [55, 20, 8, 32]];
  for (const [dx, dy, cw, ch] of castle) {
    for (let y = 0; y < ch; y++) for (let x = 0; x < cw; x++) c.put(cx0 + dx + x, cy0 + dy + y, "#0c0508");
    for (let x = 0; x < cw; x += 2) c.put(cx0 + dx + x, cy0 + dy - 1, "#0c0508");
  }
  for (const [dx, dy] of [[29, 24], [40, 36], [14, 38]]) c.put(cx0 + dx, cy0 + dy, C.gold);
  // the near moor: a pale road winding towards the castle, stones and tufts
  const nearTop = (x) => Math.round(h * 0.68 - tileNoise(x, 0, 2048, 90, 37) * 16 - tileNoise(x, 0, 1024, 25, 38) * 4.8);
  for (let y = Math.round(h * 0.6); y < h; y++) {
    const t = (y - h * 0.6) / (h * 0.4);
    const cxr = w * 0.22 + Math.sin(t * 3.2) * w * 0.12 + t * t * w * 0.25;
    const half = 2 + t * t * 38;
    for (let x = Math.round(cxr - half); x <= Math.round(cxr + half); x++) {
      if (x < 0 || x >= w || y < nearTop(x)) continue;
      const edge = Math.abs(x - cxr) > half - 2;
      c.put(x, y, edge ? "#1a0c0c" : ((x + y) % 7 === 0 ? "#2a1614" : "#22110f"));
    }
  }
  for (let i = 0; i < 140; i++) {
    const x = rng.int(0, w - 1), y = rng.int(Math.round(h * 0.72), h - 2);
    if (y < nearTop(x)) continue;
    if (rng.chance(0.5)) { c.put(x, y, "#1c0d0e"); c.put(x + 1, y, "#1c0d0e"); c.put(x, y - 1, "#2e1517"); }
    else for (let k = 0; k < 3; k++) c.put(x + k - 1, y - (k === 1 ? 2 : 1), "#140809");
  }
  // dead trees standing on the near ridge, black against the far hills
  for (let i = 0; i < 7; i++) {
    const x = rng.int(20, w - 20), base = nearTop(x) + 2, hh = rng.int(22, 44);
    for (let k = 0; k < hh; k++) { c.put(x, base - k, "#040102"); if (k < hh * 0.6) c.put(x + 1, base - k, "#040102"); }
    for (let b = 0; b < 5; b++) {
      const by = base - hh + rng.int(2, Math.round(hh * 0.65)), sgn = rng.chance(0.5) ? 1 : -1, len = rng.int(5, 14);
      for (let k = 0; k < len; k++) c.put(x + sgn * k, by - Math.round(k * 0.7), "#040102");
      c.put(x + sgn * len, by - Math.round(len * 0.7) - 1, "#040102");
    }
  }
  // a crow on a branch, and the last light on the ridge
  for (let x = 0; x < w; x++) { const y = nearTop(x); if (hash2(x, 2, 31) > 0.4) c.put(x, y, "#3a1014"); }
  // mist: crisp horizontal streaks drifting over the low ground
  for (let i = 0; i < 70; i++) {
    const y = rng.int(Math.round(h * 0.62), h - 6), x0 = rng.int(-40, w), len = rng.int(20, 90), a = rng.int(25, 60);
    for (let x = Math.max(0, x0); x < Math.min(w, x0 + len); x++) {
      const fade = Math.min(x - x0, x0 + len - x) / 10;
      if (hash2(x, y, 40) < 0.85) c.set(x, y, withAlpha("#6a3a40", Math.round(a * Math.min(1, fade))));
    }
  }
  return c;
}

function stepBox(w, h, face, edge, hi, lo) {
  const c = new Canvas(w, h);
  c.rect(1, 0, w - 2, h, edge); c.rect(0, 1, w, h - 2, edge);
  c.rect(1, 1, w - 2, h - 2, face);
  if (hi) c.hline(1, w - 2, 1, hi);
  if (lo) { c.hline(1, w - 2, h - 2, lo); c.hline(1, w - 2, h - 3, lo); }
  return c;
}

function icon(rows, color, size = 12) {
  const c = new Canvas(size, size);
  rows.forEach((r, y) => [...r].forEach((ch, x) => { if (ch === "#") c.put(x, y, color); }));
  return c;
}

/** All 15 images, in the embedded order. */
export function uiImages() {
  const out = new Map();
  out.set("background", background(858, 341));
  out.set("btn_dark", stepBox(96, 22, C.stone2, C.outline, C.stone3, C.stone1));
  out.set("btn_dark_hover", stepBox(96, 22, C.stone3, C.outline, C.stone4, C.stone1));
  out.set("btn_red", stepBox(96, 22, C.blood, C.outline, "#d0040c", C.gore));
  out.set("btn_red_hover", stepBox(96, 22, C.bloodHover, C.outline, C.blood, C.gore));
  const field = new Canvas(160, 18);
  field.rect(0, 0, 160, 18, C.inset); field.hline(0, 159, 0, C.outline); field.vline(0, 0, 17, C.outline); field.hline(1, 159, 17, C.tomb); field.vline(159, 1, 16, C.tomb);
  out.set("field", field);
  out.set("gear", icon(["....##.....", ".#.####.#..", ".########..", "..##..##...", "###....###.", "###....###.", "..##..##...", ".########..", ".#.####.#..", "....##....."].map((r) => r.padEnd(16, ".")), C.ash, 16).crop(0, 0, 16, 16));
  const gem = new Canvas(12, 12);
  for (let y = 0; y < 12; y++) { const half = y < 4 ? y + 2 : 11 - y; for (let x = 6 - half; x < 6 + half; x++) gem.put(x, y, y < 4 ? C.glare : x < 6 ? C.blood : C.gore); }
  gem.put(4, 3, C.bone);
  out.set("gem", gem);
  out.set("icon_lock", icon(["....####....", "...#....#...", "...#....#...", "...#....#...", "..########..", "..########..", "..###..###..", "..###..###..", "..####.###..", "..########..", "............", "............"], C.ash));
  out.set("icon_user", icon(["....####....", "...######...", "...######...", "...######...", "....####....", "............", "..########..", ".##########.", ".##########.", ".##########.", "............", "............"], C.ash));
  const logo = moonEmblem(64);
  out.set("logo", logo);
  const panel = stepBox(64, 64, C.crypt, C.line, C.tomb, C.inset);
  out.set("panel", panel);
  const letters = lettering("DUSKMOOR", 2, 4);
  const lett = new Canvas(121, 45);
  lett.draw(letters, Math.round((121 - letters.w) / 2), 3);
  // a thin rule with a gem under the word
  for (let x = 14; x < 107; x++) if (Math.abs(x - 60) > 5) lett.put(x, 36, x % 3 === 0 ? C.line : C.lineStrong);
  lett.draw(gem.crop(0, 0, 12, 12), 54, 31);
  out.set("duskmoor_lettering", lett);
  const full = new Canvas(121, 105);
  const emb = moonEmblem(60);
  full.draw(emb, Math.round((121 - 60) / 2), 0);
  full.draw(lett, 0, 60);
  out.set("duskmoor_logo", full);
  out.set("duskmoor_mark", moonEmblem(32));
  return out;
}

export const UI_ORDER = ["background", "btn_dark", "btn_dark_hover", "btn_red", "btn_red_hover", "field", "gear", "gem", "icon_lock", "icon_user", "logo", "panel", "duskmoor_lettering", "duskmoor_logo", "duskmoor_mark"];
