// RGBA drawing surface used by every art generator. Colours are [r, g, b, a]
// arrays or "#rrggbb" / "#rrggbbaa" strings; nothing here draws anti-aliased
// pixels, so the art stays crisp at any integer zoom.

export function rgba(c) {
  if (Array.isArray(c)) return c.length === 4 ? c : [c[0], c[1], c[2], 255];
  if (typeof c === "string" && c[0] === "#") {
    const n = parseInt(c.slice(1, 7), 16);
    const a = c.length >= 9 ? parseInt(c.slice(7, 9), 16) : 255;
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255, a];
  }
  throw new Error(`cor inválida: ${c}`);
}

export function mix(a, b, t) {
  const ca = rgba(a), cb = rgba(b);
  return [0, 1, 2, 3].map((i) => Math.round(ca[i] + (cb[i] - ca[i]) * t));
}

export function shade(c, f) {
  const k = rgba(c);
  return [clamp8(k[0] * f), clamp8(k[1] * f), clamp8(k[2] * f), k[3]];
}

export function withAlpha(c, a) {
  const k = rgba(c);
  return [k[0], k[1], k[2], a];
}

function clamp8(v) { return Math.max(0, Math.min(255, Math.round(v))); }

export class Canvas {
  constructor(w, h) {
    this.w = w;
    this.h = h;
    this.px = new Uint8Array(w * h * 4);
  }

  clone() {
    const c = new Canvas(this.w, this.h);
    c.px.set(this.px);
    return c;
  }

  inside(x, y) { return x >= 0 && y >= 0 && x < this.w && y < this.h; }

  get(x, y) {
    if (!this.inside(x, y)) return [0, 0, 0, 0];
    const o = (y * this.w + x) * 4;
    return [this.px[o], this.px[o + 1], this.px[o + 2], this.px[o + 3]];
  }

  alphaAt(x, y) { return this.inside(x, y) ? this.px[(y * this.w + x) * 4 + 3] : 0; }

  /** Writes a pixel; translucent colours blend over what is there. */
  set(x, y, color) {
    x = Math.round(x); y = Math.round(y);
    if (!this.inside(x, y) || color == null) return;
    const c = rgba(color);
    const o = (y * this.w + x) * 4;
    if (c[3] >= 255 || this.px[o + 3] === 0) {
      this.px[o] = c[0]; this.px[o + 1] = c[1]; this.px[o + 2] = c[2]; this.px[o + 3] = c[3];
      return;
    }
    if (c[3] === 0) return;
    const a = c[3] / 255, da = this.px[o + 3] / 255;
    const oa = a + da * (1 - a);
    for (let i = 0; i < 3; i++) this.px[o + i] = clamp8((c[i] * a + this.px[o + i] * da * (1 - a)) / oa);
    this.px[o + 3] = clamp8(oa * 255);
  }

  /** Replaces a pixel outright, alpha included. */
  put(x, y, color) {
    if (!this.inside(x, y)) return;
    const c = rgba(color);
    const o = (y * this.w + x) * 4;
    this.px[o] = c[0]; this.px[o + 1] = c[1]; this.px[o + 2] = c[2]; this.px[o + 3] = c[3];
  }

  clear(x, y) { if (this.inside(x, y)) this.px.fill(0, (y * this.w + x) * 4, (y * this.w + x) * 4 + 4); }

  rect(x, y, w, h, color) {
    for (let j = 0; j < h; j++) for (let i = 0; i < w; i++) this.set(x + i, y + j, color);
    return this;
  }

  hline(x0, x1, y, color) { for (let x = Math.min(x0, x1); x <= Math.max(x0, x1); x++) this.set(x, y, color); }
  vline(x, y0, y1, color) { for (let y = Math.min(y0, y1); y <= Math.max(y0, y1); y++) this.set(x, y, color); }

  line(x0, y0, x1, y1, color) {
    x0 = Math.round(x0); y0 = Math.round(y0); x1 = Math.round(x1); y1 = Math.round(y1);
    const dx = Math.abs(x1 - x0), dy = -Math.abs(y1 - y0);
    const sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    let err = dx + dy;
    for (;;) {
      this.set(x0, y0, color);
      if (x0 === x1 && y0 === y1) break;
      const e2 = 2 * err;
      if (e2 >= dy) { err += dy; x0 += sx; }
      if (e2 <= dx) { err += dx; y0 += sy; }
    }
  }

  /** Filled ellipse centred on (cx, cy) with radii rx, ry (half-pixel centres allowed). */
  ellipse(cx, cy, rx, ry, color) {
    for (let y = Math.floor(cy - ry - 1); y <= Math.ceil(cy + ry + 1); y++) {
      for (let x = Math.floor(cx - rx - 1); x <= Math.ceil(cx + rx + 1); x++) {
        const nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
        if (nx * nx + ny * ny <= 1) this.set(x, y, color);
      }
    }
    return this;
  }

  /** Calls fn(x, y) for every pixel and sets what it returns (null = leave). */
  paint(fn) {
    for (let y = 0; y < this.h; y++) for (let x = 0; x < this.w; x++) {
      const c = fn(x, y, this.get(x, y));
      if (c != null) this.put(x, y, c);
    }
    return this;
  }

  /** Draws another canvas over this one (optionally mirrored). */
  draw(src, dx, dy, { flipX = false, flipY = false, alpha = 1 } = {}) {
    for (let y = 0; y < src.h; y++) for (let x = 0; x < src.w; x++) {
      const c = src.get(flipX ? src.w - 1 - x : x, flipY ? src.h - 1 - y : y);
      if (c[3] === 0) continue;
      this.set(dx + x, dy + y, alpha === 1 ? c : [c[0], c[1], c[2], Math.round(c[3] * alpha)]);
    }
    return this;
  }

  /** Copies a sub-rectangle into a new canvas. */
  crop(x, y, w, h) {
    const c = new Canvas(w, h);
    for (let j = 0; j < h; j++) for (let i = 0; i < w; i++) c.put(i, j, this.get(x + i, y + j));
    return c;
  }

  flipped() {
    const c = new Canvas(this.w, this.h);
    return c.draw(this, 0, 0, { flipX: true });
  }

  /** Dark outline around every opaque pixel (4-neighbourhood), kept inside the canvas. */
  outline(color, { diagonal = false } = {}) {
    const src = this.clone();
    const dirs = diagonal ? [[1, 0], [-1, 0], [0, 1], [0, -1], [1, 1], [1, -1], [-1, 1], [-1, -1]] : [[1, 0], [-1, 0], [0, 1], [0, -1]];
    for (let y = 0; y < this.h; y++) for (let x = 0; x < this.w; x++) {
      if (src.alphaAt(x, y) > 0) continue;
      if (dirs.some(([dx, dy]) => src.alphaAt(x + dx, y + dy) > 127)) this.put(x, y, color);
    }
    return this;
  }

  /** Soft drop shadow: darkens transparent pixels below-right of the shape. */
  shadow(color, dx = 1, dy = 1) {
    const src = this.clone();
    for (let y = 0; y < this.h; y++) for (let x = 0; x < this.w; x++) {
      if (src.alphaAt(x, y) === 0 && src.alphaAt(x - dx, y - dy) > 127) this.put(x, y, color);
    }
    return this;
  }

  /** Grid of characters → pixels through a palette ("." and spaces are empty). */
  static fromRows(rows, palette) {
    const h = rows.length, w = Math.max(...rows.map((r) => r.length));
    const c = new Canvas(w, h);
    rows.forEach((row, y) => [...row].forEach((ch, x) => { if (palette[ch]) c.put(x, y, palette[ch]); }));
    return c;
  }

  /** Nearest-neighbour scale by an integer factor. */
  scaled(k) {
    const c = new Canvas(this.w * k, this.h * k);
    for (let y = 0; y < c.h; y++) for (let x = 0; x < c.w; x++) c.put(x, y, this.get(Math.floor(x / k), Math.floor(y / k)));
    return c;
  }

  /** Every pixel's colour through fn([r,g,b,a]) → colour. */
  recolor(fn) {
    const c = this.clone();
    for (let i = 0; i < c.px.length; i += 4) {
      if (c.px[i + 3] === 0) continue;
      const k = rgba(fn([c.px[i], c.px[i + 1], c.px[i + 2], c.px[i + 3]]));
      c.px[i] = k[0]; c.px[i + 1] = k[1]; c.px[i + 2] = k[2]; c.px[i + 3] = k[3];
    }
    return c;
  }

  isEmpty() {
    for (let i = 3; i < this.px.length; i += 4) if (this.px[i]) return false;
    return true;
  }
}
