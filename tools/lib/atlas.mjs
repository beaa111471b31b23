// Packs the art set into one image and writes its index. 16-pixel sprites fill
// a grid of 64 columns in insertion order; larger sprites follow below the
// grid on shelves, in insertion order too, so the layout never depends on
// anything but the art list.
import crypto from "node:crypto";
import { Canvas } from "./canvas.mjs";

export const SPRITE = 16;
export const COLS = 64;
export const WIDTH = SPRITE * COLS;

export function packAtlas(art) {
  const small = [], large = [];
  for (const [name, c] of art.sprites) (c.w === SPRITE && c.h === SPRITE ? small : large).push([name, c]);
  const rects = new Map();
  small.forEach(([name], i) => rects.set(name, { x: (i % COLS) * SPRITE, y: Math.floor(i / COLS) * SPRITE }));
  let y = Math.ceil(small.length / COLS) * SPRITE, x = 0, shelf = 0;
  for (const [name, c] of large) {
    if (c.w > WIDTH) throw new Error(`sprite larga demais: ${name}`);
    if (x + c.w > WIDTH) { y += shelf; x = 0; shelf = 0; }
    rects.set(name, { x, y, w: c.w, h: c.h });
    x += c.w; shelf = Math.max(shelf, c.h);
  }
  const height = y + shelf;
  const image = new Canvas(WIDTH, Math.max(SPRITE, height));
  for (const [name, c] of art.sprites) {
    const r = rects.get(name);
    for (let j = 0; j < c.h; j++) for (let i = 0; i < c.w; i++) {
      const o = (j * c.w + i) * 4, d = ((r.y + j) * WIDTH + r.x + i) * 4;
      image.px[d] = c.px[o]; image.px[d + 1] = c.px[o + 1]; image.px[d + 2] = c.px[o + 2]; image.px[d + 3] = c.px[o + 3];
    }
  }
  return { image, rects, count: small.length };
}

/** Digest of the packed pixels: it changes exactly when the art changes. */
export function artRevision(image) {
  const h = crypto.createHash("sha256");
  h.update(`${image.w}x${image.h}\n`);
  h.update(image.px);
  return h.digest("hex").slice(0, 16);
}

export function atlasIndex(art, packed, revision) {
  const sprites = {};
  for (const [name, r] of packed.rects) sprites[name] = r;
  const items = {};
  for (const [id, app] of art.items) items[id] = app;
  const outfits = {};
  for (const [name, app] of art.outfits) outfits[name] = app;
  return {
    format: "duskmoor.atlas",
    version: 6,
    source: "duskmoor-gerado",
    note: "Gerado por node tools/build-atlas.mjs; não edite à mão.",
    spriteSize: SPRITE,
    cols: COLS,
    count: packed.count,
    atlas: { width: packed.image.w, height: packed.image.h, image: "atlas.png", revision },
    sprites,
    items,
    outfits,
  };
}
