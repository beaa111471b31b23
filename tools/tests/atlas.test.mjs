// The atlas image and its index agree, and every appearance is drawable.
import test from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import { loadAll } from "./helpers.mjs";

const { index, image } = loadAll();

test("index header describes the image", () => {
  assert.equal(index.format, "duskmoor.atlas");
  assert.equal(index.version, 6);
  assert.equal(index.spriteSize, 16);
  assert.equal(index.cols, 64);
  assert.equal(index.atlas.width, 1024);
  assert.ok(Number.isInteger(index.atlas.height));
  assert.equal(index.atlas.width, image.width);
  assert.equal(index.atlas.height, image.height);
  assert.equal(index.atlas.image, "atlas.png");
  const h = crypto.createHash("sha256");
  h.update(`${image.width}x${image.height}\n`);
  h.update(image.pixels);
  assert.equal(index.atlas.revision, h.digest("hex").slice(0, 16), "revision não confere com os pixels");
});

test("grid sprites fill the 64-column grid in order, larger ones lie below it", () => {
  const entries = Object.entries(index.sprites);
  const small = entries.filter(([, r]) => r.w === undefined);
  assert.equal(small.length, index.count);
  const gridBottom = Math.ceil(index.count / 64) * 16;
  const seen = new Set();
  for (const [name, r] of entries) {
    const w = r.w ?? 16, h = r.h ?? 16;
    assert.ok(Number.isInteger(r.x) && Number.isInteger(r.y) && r.x >= 0 && r.y >= 0, name);
    assert.ok(r.x + w <= image.width && r.y + h <= image.height, `${name} fora da imagem`);
    if (r.w === undefined) {
      assert.equal(r.x % 16, 0, name); assert.equal(r.y % 16, 0, name);
      const cell = `${r.x},${r.y}`;
      assert.ok(!seen.has(cell), `${name} divide a célula ${cell}`);
      seen.add(cell);
    } else {
      assert.ok(r.w !== 16 || r.h !== 16, `${name}: w/h só para sprites maiores`);
      assert.ok(r.y >= gridBottom, `${name} dentro da grade`);
    }
  }
});

test("every sprite has visible pixels", () => {
  for (const [name, r] of Object.entries(index.sprites)) {
    const w = r.w ?? 16, h = r.h ?? 16;
    let any = false;
    for (let y = r.y; y < r.y + h && !any; y++) for (let x = r.x; x < r.x + w; x++) if (image.pixels[(y * image.width + x) * 4 + 3]) { any = true; break; }
    assert.ok(any, `${name} vazia`);
  }
});

test("items and outfits name only packed sprites, with sound animation fields", () => {
  for (const [id, app] of [...Object.entries(index.items), ...Object.entries(index.outfits)]) {
    assert.ok(Array.isArray(app.sprites) && app.sprites.length > 0, id);
    for (const s of [...app.sprites, ...(app.dead || [])]) assert.ok(index.sprites[s], `${id}: sprite ${s}`);
    if (app.phases !== undefined) assert.ok(Number.isInteger(app.phases) && app.phases >= 1, id);
    if (app.frameMs !== undefined) assert.ok(Number.isInteger(app.frameMs) && app.frameMs > 0, id);
    if (app.offsetY !== undefined) assert.ok(Number.isInteger(app.offsetY), id);
  }
  for (const [id, app] of Object.entries(index.items)) if (app.phases > 1) assert.equal(app.sprites.length, app.phases, id);
});

test("outfits: four facings, walking phases, a body, and an anchor when larger than a tile", () => {
  for (const [name, app] of Object.entries(index.outfits)) {
    assert.deepEqual(app.patterns, [4, 1], name);
    assert.ok(app.phases >= 3, name);
    assert.equal(app.sprites.length, 4 * app.phases, name);
    assert.ok(app.dead.length >= 1, name);
    const r = index.sprites[app.sprites[0]];
    const big = (r.w ?? 16) > 16 || (r.h ?? 16) > 16;
    assert.equal(app.anchor === "bottom-center", big, `${name}: âncora`);
    assert.ok(Array.isArray(app.size) && app.size.length === 2 && app.size.every((n) => Number.isInteger(n) && n >= 1), name);
    // the facings really differ: the east view is not the west view
    const px = (s) => { const q = index.sprites[s]; const w = q.w ?? 16, h = q.h ?? 16; const out = []; for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) { const o = ((q.y + y) * image.width + q.x + x) * 4; out.push(image.pixels[o], image.pixels[o + 1], image.pixels[o + 2], image.pixels[o + 3]); } return out.join(); };
    if (!name.includes("flies")) assert.notEqual(px(app.sprites[1]), px(app.sprites[3]), `${name}: leste igual a oeste`);
  }
});
